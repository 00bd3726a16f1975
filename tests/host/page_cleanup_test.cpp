// Pages that build reference cycles through every kind of object, and a
// chain of default values deeper than the conversions follow: run in-process
// so that the count of live objects shows what the page left behind (and
// LeakSanitizer sees it in the sanitizer build).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "addon/register.h"
#include "core/register.h"
#include "host/page_runner.h"
#include "platform/automation/component_registry.h"
#include "platform/automation/object.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

struct TempPage {
    fs::path path;
    explicit TempPage(const std::string& script) {
        path = fs::temp_directory_path() / ("qv-cleanup-" + std::to_string(getpid()) + ".asp");
        std::ofstream(path, std::ios::binary) << script;
    }
    ~TempPage() { fs::remove(path); }
};

PageResult runScript(const std::string& script) {
    static const bool registered = [] {
        registerCoreComponents(ComponentRegistry::instance());
        registerAddonComponents(ComponentRegistry::instance());
        return true;
    }();
    (void)registered;
    TempPage page(script);
    PageRequest request;
    request.page = page.path.string();
    return PageRunner::run(request);
}

TEST(PageCleanup, NoCycleOutlivesItsPage) {
    static const struct {
        const char* what;
        const char* script;
    } cases[] = {
        {"renderer given itself as its tree",
         "<% var x = Server.CreateObject(\"Quorvel.Fenwix\")(\"TOC\"); try { x.Tree = x; } catch (e) {} %>"},
        {"attribute holding its own item",
         "<% var it = Server.CreateObject(\"Quorvel.Item\"); it.Attributes.Add(it, \"self\"); %>"},
        {"attribute holding the item's access list's owner",
         "<% var it = Server.CreateObject(\"Quorvel.Item\"); it.ACL.Add(\"a\", \"D\", 1, 1);"
         " it.Attributes.Add(it, \"self\"); var acl = it.ACL; %>"},
        {"items linked into a cycle",
         "<% var a = Server.CreateObject(\"Quorvel.Item\"); var c = a.AddChild(); c.AddSibling(); %>"},
        {"tree whose response is itself",
         "<% var t = Server.CreateObject(\"Quorvel.Tree\"); t.m_Response = t; %>"},
        {"tree held by an attribute of its own item",
         "<% var t = Server.CreateObject(\"Quorvel.Tree\"); t.DataSource = \"NONE\";"
         " var it = Server.CreateObject(\"Quorvel.Item\"); t.Items.Add(it); it.Attributes.Add(t, \"tree\"); %>"},
        {"renderer's tree holding the factory",
         "<% var f = Server.CreateObject(\"Quorvel.Fenwix\"); var m = f(\"POPUPMENU\");"
         " m.Tree.m_Response = f; %>"},
        {"registry holding a tree that holds it",
         "<% var db = Server.CreateObject(\"Quorvel.TreeDb\"); var t = Server.CreateObject(\"Quorvel.Tree\");"
         " t.m_Response = db; var it = Server.CreateObject(\"Quorvel.Item\"); it.Attributes.Add(db, \"db\");"
         " it.Attributes.Add(it, \"me\"); %>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t before = Object::liveCount();
        {
            PageResult r = runScript(c.script);
            ASSERT_FALSE(r.failure) << r.failure->report();
        }
        EXPECT_EQ(Object::liveCount(), before);
    }
}

TEST(PageCleanup, DefaultValuesNestedTooDeepStopWithOutOfStackSpace) {
    // Each attribute's value is the previous attribute: writing the last one
    // follows the default members (Value) down the chain.
    for (int depth : {100, 100000}) {
        SCOPED_TRACE(depth);
        PageResult r = runScript(
            "<% var it = Server.CreateObject(\"Quorvel.Item\"), p = \"leaf\";\n"
            "for (var i = 0; i < " + std::to_string(depth) + "; i++) p = it.Attributes.Add(p, \"k\" + i);\n"
            "Response.Write(p); %>");
        ASSERT_TRUE(r.failure);
        EXPECT_EQ(r.failure->code, 28u);
        EXPECT_EQ(r.failure->source, "Response");
        EXPECT_EQ(r.failure->description, "Out of stack space: more than 64 nested default values");
        EXPECT_EQ(r.failure->line, 3);
    }
    // Within the bound the chain is followed to its end.
    PageResult shallow = runScript(
        "<% var it = Server.CreateObject(\"Quorvel.Item\"), p = \"leaf\";\n"
        "for (var i = 0; i < 60; i++) p = it.Attributes.Add(p, \"k\" + i);\nResponse.Write(p); %>");
    ASSERT_FALSE(shallow.failure) << shallow.failure->report();
    EXPECT_EQ(shallow.response->body(), "leaf");
}

TEST(PageCleanup, TextOfAnObjectThatWritesItselfStopsWithAnError) {
    // The text conversion calls the object's toString, which converts the
    // object again: the engine's bound on nested calls ends it.
    PageResult r = runScript(
        "<% var o = {toString: function () { Response.Write(o); return \"x\"; }};\n"
        "try { Response.Write(o); } catch (e) { Response.Write(\"caught \" + e.name); } %>");
    ASSERT_FALSE(r.failure) << r.failure->report();
    EXPECT_EQ(r.response->body(), "caught RangeError");
}

}  // namespace
}  // namespace qv
