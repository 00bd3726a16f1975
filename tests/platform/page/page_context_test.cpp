// The page objects: Response collects exactly what is written, Request
// lookups, Server path mapping and encoding, object start and end.
#include <gtest/gtest.h>

#include "platform/automation/component_registry.h"
#include "platform/automation/platform_errors.h"
#include "platform/page/scripting_context.h"
#include "platform/automation/class_info.h"

namespace qv {
namespace {

TEST(Response, WritesExactlyInOrder) {
    Ref<Response> r = make<Response>();
    // Member names match without regard to case, as the next call shows, and values are turned
    // into text as they are appended: true becomes True and 7 becomes 7, with nothing between
    // them.
    r->call("Write", {Variant("a\r\n")});
    r->call("write", {Variant(true)});
    r->call("Write", {Variant(int32_t(7))});
    EXPECT_EQ(r->body(), "a\r\nTrue7");
    // end() leaves by an exception, which stops the running page. What was written before stays in
    // the body, and later writes are dropped without an error.
    EXPECT_THROW(r->end(), PageEnded);
    r->write("ignored");
    EXPECT_EQ(r->body(), "a\r\nTrue7");
}

TEST(Request, LookupsGiveTextAndEmptyForMissing) {
    Ref<Request> q = make<Request>();
    q->setQueryString("a=1&b=x+y%21&a=2&flag");
    q->setForm("name=O%27Neil");
    q->setServerVariable("PATH_TRANSLATED", "/site/page.asp");
    // Repeated names are joined with a comma and a blank in the order they came, so a=1 and a=2
    // give "1, 2".
    EXPECT_EQ(q->call("QueryString", {Variant("A")}).toText(), "1, 2");
    EXPECT_EQ(q->call("QueryString", {Variant("b")}).toText(), "x y!");
    // A name without = gives empty text, and so does a name that is absent; the two cannot be told
    // apart by this lookup.
    EXPECT_EQ(q->call("QueryString", {Variant("flag")}).toText(), "");
    EXPECT_EQ(q->call("QueryString", {Variant("none")}).toText(), "");
    // Without an argument the whole query string comes back as it was set, still encoded; only
    // lookups by name decode + and %21.
    EXPECT_EQ(q->get("QueryString").toText(), "a=1&b=x+y%21&a=2&flag");
    EXPECT_EQ(q->call("Form", {Variant("name")}).toText(), "O'Neil");
    EXPECT_EQ(q->call("ServerVariables", {Variant("path_translated")}).toText(), "/site/page.asp");
    EXPECT_EQ(q->call("ServerVariables", {Variant("REMOTE_USER")}).toText(), "");
}

TEST(Server, MapPathStaysUnderTheRoot) {
    // The second argument is the page's own path. Paths without a leading slash start from its
    // folder, /menus: "../x.ini" climbs to the root and gives /srv/site/x.ini.
    Ref<Server> s = make<Server>("/srv/site", "/menus/index.asp");
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"/", "/srv/site"},
        {"/menus/main.txt", "/srv/site/menus/main.txt"},
        {"main.txt", "/srv/site/menus/main.txt"},
        {"../x.ini", "/srv/site/x.ini"},
        {"\\data\\a.txt", "/srv/site/data/a.txt"},
        {"/a/./b/../c", "/srv/site/a/c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(s->mapPath(c.in), c.out);
    }
    // Each of these climbs above the root at some step. For "../../x" the first .. goes from
    // /menus to the root and the second would leave it. Backslashes count as separators, so the
    // last one is refused as well.
    for (const char* bad : {"/../etc/passwd", "../../x", "/a/../../b", "..\\..\\x"}) {
        SCOPED_TRACE(bad);
        try {
            s->mapPath(bad);
            // Reached only if mapPath() returned instead of throwing; without it a missing error
            // would pass unnoticed.
            ADD_FAILURE();
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), errors::kUnspecified);
            EXPECT_EQ(e.source(), "Server.MapPath()");
        }
    }
}

TEST(Server, Encoding) {
    // Single quotes are left alone, and bytes beyond ASCII pass through unchanged in the next
    // check.
    EXPECT_EQ(Server::htmlEncode("<a href=\"x\">'&'</a>"), "&lt;a href=&quot;x&quot;&gt;'&amp;'&lt;/a&gt;");
    EXPECT_EQ(Server::htmlEncode("caf\xc3\xa9"), "caf\xc3\xa9");
    // A blank becomes + and the slash is encoded too. Encoding works byte by byte, so the two
    // bytes of one UTF-8 letter give %C3%A9.
    EXPECT_EQ(Server::urlEncode("a b&c=d/\xc3\xa9"), "a+b%26c%3Dd%2F%C3%A9");
}

// Records the page calls it receives.
class PageObject final : public Object {
public:
    // Static, so the test can read it without holding an object. It is shared by all instances and
    // must be cleared before use.
    static inline std::vector<std::string> log;
    void onStartPage(const Ref<Object>& ctx) {
        log.push_back("start");
        response = ctx->get("Response").toObject();
    }
    void onEndPage() {
        log.push_back("end");
        // Gives back the reference taken at the start, so that this object does not keep the
        // Response alive after the page end.
        response = nullptr;
    }
    Ref<Object> response;
    const ClassInfo& classInfo() const override {
        static const ClassInfo info = ClassBuilder<PageObject>("PageObject", "Test.PageObject")
                                          .method<&PageObject::onStartPage>("OnStartPage", {byRef("ctx")})
                                          .method<&PageObject::onEndPage>("OnEndPage")
                                          .build();
        return info;
    }
};

// An object that references itself: the page end must break the cycle.
class Looped final : public Object {
public:
    Ref<Looped> me;
    // Clearing the reference may release the last hold on this object, so nothing may follow it
    // here.
    void breakCycles() override { me = nullptr; }
    const ClassInfo& classInfo() const override {
        static const ClassInfo info = ClassBuilder<Looped>("Looped", "Test.Looped").build();
        return info;
    }
};

TEST(ScriptingContext, CreateObjectStartsAndEndsObjects) {
    ComponentRegistry::instance().add("Test.PageObject", [] { return Ref<Object>(make<PageObject>()); });
    ComponentRegistry::instance().add("Test.Looped", [] { return Ref<Object>(make<Looped>()); });
    PageObject::log.clear();
    // Taken before the context exists, so everything the page creates has to be gone again for the
    // counts to match.
    int64_t before = Object::liveCount();
    {
        Ref<ScriptingContext> ctx = make<ScriptingContext>("/srv/site", "/index.asp");
        Ref<Object> obj = ctx->server()->call("CreateObject", {Variant("test.pageobject")}).toObject();
        // The start handler has already run by the time CreateObject returns, since response is
        // set here.
        EXPECT_EQ(refCast<PageObject>(obj)->response, Ref<Object>(ctx->response()));
        Ref<Looped> looped = refCast<Looped>(ctx->server()->createObject("Test.Looped"));
        looped->me = looped;
        // Drops the test's own references before the page ends. The looped object still refers to
        // itself, and the page object must still be there to log its end, so the context has to
        // hold on to what it created.
        looped = nullptr;
        obj = nullptr;
        ctx->endPage();
        EXPECT_EQ(PageObject::log, (std::vector<std::string>{"start", "end"}));
        try {
            ctx->server()->createObject("No.Such");
            ADD_FAILURE();
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), errors::kCannotCreateObject);
        }
    }
    // Checked after the block, when the context is gone too. A cycle left unbroken would leave the
    // count one higher.
    EXPECT_EQ(Object::liveCount(), before) << "the looped object was freed at the page end";
}

}  // namespace
}  // namespace qv
