/*
 * Checks the factory that makes renderers by type name, then the renderers' settings, their link
 * to the tree and the escaping of script texts. Most tests build a Page, which starts a scripting
 * context and creates the factory through its Server, and then reach members by name as a page
 * would. Tests of a factory outside a normal page create it from the registry, where no
 * OnStartPage runs. The expected numbers, names and error texts are part of what is checked, down
 * to the type of a value.
 */
#include <gtest/gtest.h>

#include "addon/fenwix.h"
#include "addon/popup_menu.h"
#include "addon/quote_escaping.h"
#include "addon/ticker.h"
#include "addon/toc.h"
#include "addon_test_support.h"
#include "platform/automation/enumerator.h"

namespace qv::test {
namespace {

constexpr uint32_t kInvalidTemplate = 0x80040546u;
constexpr uint32_t kInvalidProperty = 0x80040550u;

// Case is ignored but spaces are not trimmed: "Toc" finds TOC, while " TOC" and "TOC " find
// nothing.
TEST(Fenwix, TemplateTypesAreMatchedInAnyCaseAndNothingElse) {
    Page page;
    struct Case {
        const char* type;
        const char* className;  // empty: no renderer
    };
    const Case cases[] = {
        {"toc", "TOC"},          {"Toc", "TOC"},      {"TOC", "TOC"},        {"ticker", "Ticker"},
        {"PopupMenu", "PopupMenu"}, {" TOC", ""},    {"MENU", ""},          {"", ""},
        {"TOC ", ""},
    };
    // Follows Count row by row. Five of the nine rows make a renderer, so it ends at 5, and an
    // unknown type must leave it as it was.
    int32_t made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::vector<Variant> args{Variant(c.type)};
        Variant r = page.fenwix->invoke("Item", MemberKind::Get, args);
        // Must hold for unknown types as well: they give an object Variant with no object in it,
        // not an empty Variant and not an error.
        ASSERT_TRUE(r.isObject());
        if (*c.className) {
            ASSERT_TRUE(r.object());
            EXPECT_EQ(r.object()->classInfo().name(), c.className);
            ++made;
        } else {
            EXPECT_FALSE(r.object());
        }
        EXPECT_EQ(page.fenwix->get("Count"), Variant(made));
    }
}

// The number in a name is how many renderers of any kind the factory made before, from 0; the
// index counts from 1 within one kind. The third renderer here is the second TOC, hence "Toc2"
// with index 2.
TEST(Fenwix, NamesNumberAllRenderersWhileIndexesCountPerKind) {
    Page page;
    const char* types[] = {"TOC", "POPUPMENU", "TOC", "TICKER"};
    const char* names[] = {"Toc0", "Menu1", "Toc2", "Ticker3"};
    const int16_t indexes[] = {1, 1, 2, 1};
    std::vector<Ref<Object>> made;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        Ref<Object> r = page.renderer(types[i]);
        ASSERT_TRUE(r);
        EXPECT_EQ(prop(r, "Name"), Variant(names[i]));
        EXPECT_EQ(prop(r, "INDEX"), Variant(indexes[i]));  // a 16-bit integer
        made.push_back(r);
    }
    EXPECT_EQ(page.fenwix->get("Count"), Variant(int32_t(4)));

    Ref<Object> e = page.fenwix->get("NewEnum").toObject();
    ASSERT_TRUE(e);
    // Next hands the element out through its argument and tells by its result whether there was
    // one. Four renderers were made, so the fifth call, after the loop, returns false.
    for (const Ref<Object>& expected : made) {
        std::vector<Variant> args{Variant()};
        ASSERT_EQ(e->invoke("Next", MemberKind::Method, args), Variant(true));
        EXPECT_EQ(args[0].toObject(), expected);
    }
    std::vector<Variant> args{Variant()};
    EXPECT_EQ(e->invoke("Next", MemberKind::Method, args), Variant(false));
    // NewEnum is an ordinary member, not the standard enumerator.
    EXPECT_EQ(page.fenwix->classInfo().findDispId(-4, MemberKind::Get), nullptr);

    // A second factory on the page counts on its own.
    Ref<Object> other = page.ctx->server()->createObject("Quorvel.Fenwix");
    // The first factory has already made two TOCs, so "Toc0" and index 1 show that the counters
    // belong to the factory and not to the page or the process.
    std::vector<Variant> a{Variant("toc")};
    Ref<Object> r = other->invoke("", MemberKind::Get, a).toObject();
    EXPECT_EQ(prop(r, "Name"), Variant("Toc0"));
    EXPECT_EQ(prop(r, "Index"), Variant(int16_t(1)));
}

TEST(Fenwix, ItemWithoutPageObjectsRaisesInvalidTemplate) {
    // No Page exists yet whose constructor would register the classes.
    registerComponents();
    // Created by the registry and not by Server::createObject, so OnStartPage never runs and the
    // factory has no Server to create a renderer with.
    Ref<Object> fenwix = ComponentRegistry::instance().create("Quorvel.Fenwix");
    expectError([&] { fenwix->call("Item", {Variant("toc")}); }, kInvalidTemplate, "Quorvel.Fenwix",
                " : invalid Template 'toc' (Error 1300) Object variable not set");
    // A renderer that could not be made is not counted.
    EXPECT_EQ(fenwix->get("Count"), Variant(int32_t(0)));
    // An unknown type is still no error.
    EXPECT_FALSE(fenwix->call("Item", {Variant("menu")}).toObject());

    // After OnEndPage the factory has no Server either.
    Page page;
    // Made before the page objects are taken away, so that the last check can tell a kept count of
    // 1 from one that was reset.
    page.renderer("TOC");
    // The page's own end calls OnEndPage on this factory again, so it must accept a second call.
    page.fenwix->call("OnEndPage", {});
    expectError([&] { page.renderer("Ticker"); }, kInvalidTemplate, "Quorvel.Fenwix",
                " : invalid Template 'Ticker' (Error 1300) Object variable not set");
    EXPECT_EQ(page.fenwix->get("Count"), Variant(int32_t(1)));
}

// A context whose Server cannot create objects.
class OddContext final : public Object {
public:
    Ref<Object> response() const { return response_; }
    const ClassInfo& classInfo() const override {
        // "Server" gives out the Response too: an object is there, so the factory gets past the
        // unset-variable case, but it has no CreateObject member.
        static const ClassInfo info = ClassBuilder<OddContext>("OddContext", "OddContext")
                                          .get<&OddContext::response>("Response")
                                          .get<&OddContext::response>("Server")
                                          .build();
        return info;
    }

private:
    Ref<Object> response_ = make<Response>();
};

// The text after "(Error 1300)" comes from the failure beneath. Here it names the missing
// CreateObject member, where a factory without page objects reports the unset variable; the error
// code and source are the same in both cases.
TEST(Fenwix, InvalidTemplateCarriesTheUnderlyingFailure) {
    registerComponents();
    Ref<Object> fenwix = ComponentRegistry::instance().create("Quorvel.Fenwix");
    // Does by hand what ScriptingContext::startObject does, with the odd context in place of a
    // real one.
    fenwix->call("OnStartPage", {Variant(Ref<Object>(make<OddContext>()))});
    expectError([&] { fenwix->call("Item", {Variant("PopupMenu")}); }, kInvalidTemplate, "Quorvel.Fenwix",
                " : invalid Template 'PopupMenu' (Error 1300) Object doesn't support this property or method: "
                "'CreateObject'");
    EXPECT_EQ(fenwix->get("Count"), Variant(int32_t(0)));
}

TEST(Fenwix, CountersOverflowPast32767) {
    Page page;
    // The typed reference lets the long loop call item() directly instead of going through invoke.
    auto fenwix = refCast<Fenwix>(page.fenwix);
    // Makes Ticker0 to Ticker32765 with the indexes 1 to 32766. The next ticker would take 32767,
    // the largest signed 16-bit value, and leave its counter nowhere to go.
    for (int i = 1; i <= 32766; ++i) ASSERT_TRUE(fenwix->item("Ticker"));
    // The ticker index 32767 cannot be followed by another: that renderer
    // is dropped and nothing is counted.
    expectError([&] { fenwix->item("ticker"); }, kInvalidTemplate, "Quorvel.Fenwix",
                " : invalid Template 'ticker' (Error 1300) Overflow");
    // The failed call used up no name number either: the TOC made next is "Toc32766", the number
    // that the dropped ticker would have had.
    EXPECT_EQ(fenwix->count(), 32766);
    // The last name number, then the name counter overflows for any kind.
    Ref<Object> last = fenwix->item("toc");
    EXPECT_EQ(prop(last, "Name"), Variant("Toc32766"));
    // This is only the second TOC, so its index is far from the limit; it is the name number,
    // shared by all kinds, that overflows.
    expectError([&] { fenwix->item("toc"); }, kInvalidTemplate, "Quorvel.Fenwix",
                " : invalid Template 'toc' (Error 1300) Overflow");
    EXPECT_EQ(fenwix->count(), 32767);
}

TEST(Settings, NameAndIndexTakeTheirFirstAssignmentOnly) {
    Page page;
    for (const char* type : {"TOC", "POPUPMENU", "TICKER"}) {
        SCOPED_TRACE(type);
        Ref<Object> r = page.renderer(type);
        // The factory has already assigned both, so the assignments that follow are second ones.
        // They raise nothing and change nothing.
        const Variant name = prop(r, "NAME"), index = prop(r, "INDEX");
        setProp(r, "name", Variant("X"));
        setProp(r, "Index", Variant(int16_t(9)));
        EXPECT_EQ(prop(r, "NAME"), name);
        EXPECT_EQ(prop(r, "index"), index);
    }
}

TEST(Settings, KeysMatchInAnyCaseAndUnknownKeysFail) {
    Page page;
    struct Case {
        const char* type;
        const char* source;
    };
    // The source of a failed assignment starts with the word used in the renderer's names, not
    // with its class name: a PopupMenu reports "Menu('NoSuchKey')".
    for (const Case& c : {Case{"TOC", "Toc('"}, Case{"POPUPMENU", "Menu('"}, Case{"TICKER", "Ticker('"}}) {
        SCOPED_TRACE(c.type);
        Ref<Object> r = page.renderer(c.type);
        EXPECT_EQ(prop(r, "imagepath"), Variant("/images"));
        setProp(r, "ImagePath", Variant("/img"));
        EXPECT_EQ(prop(r, "IMAGEPATH"), Variant("/img"));
        expectError([&] { setProp(r, "NoSuchKey", Variant("x")); }, kInvalidProperty,
                    std::string(c.source) + "NoSuchKey')", " : invalid Property (Error 1360) ", true);
        // Reading an unknown key fails differently from assigning one: the error is 5, and the
        // source is built from the class name, such as "QuorvelFw.TOC".
        expectError([&] { prop(r, "NOSUCHKEY"); }, 5, std::string("QuorvelFw.") + r->classInfo().name(),
                    "Invalid procedure call or argument: no entry under the key 'NOSUCHKEY'");
        // A value keeps the type it was given.
        setProp(r, "JSPATH", Variant(int32_t(7)));
        // JSPATH starts as the text "/js", so the type of the old value does not bind the new one.
        EXPECT_EQ(prop(r, "jspath"), Variant(int32_t(7)));
    }
}

// The keys of each bag in their order, with each default's value and type.
TEST(Settings, DefaultsInOrderAndType) {
    Page page;
    const std::string folderLink =
        "{color:black; font-weight:normal; font-family:helv; font-size:8pt; text-decoration:none; "
        "background-color:#D3D3D3;}";
    const std::string folderNoLink =
        "{color:gray; font-weight:normal; font-family:helv; font-size:8pt; text-decoration:none; "
        "background-color:#D3D3D3;}";
    const std::string firstLine = "{color:red; font-weight:bold;font-family:arial;font-size:10pt;}";
    using Defaults = std::vector<std::pair<std::string, Variant>>;
    // Numbers and flags are texts in this bag, such as "24" and "true"; the same kind of value in
    // the ticker's bag is a 16-bit integer. Turning one form into the other would change the type
    // that a page reads.
    const Defaults popup = {
        {"ITEMFOLDERLINK", folderLink}, {"ITEMFOLDERNOLINK", folderNoLink}, {"ITEMLINK", folderLink},
        {"ITEMNOLINK", folderNoLink},
        {"ITEMHILIGHT", "{color:white;font-weight:normal;font-family:helv;font-size:8pt;text-decoration:none;"
                        "background-color:#000080;}"},
        {"NAME", ""}, {"INDEX", ""}, {"IMAGEPATH", "/images"}, {"JSPATH", "/js"}, {"ISFRAMES", "false"},
        {"MAINFRNAME", "main"}, {"NAVFRLOC", "left"}, {"LEFTPOS", "0"}, {"TOPPOS", "0"},
        {"MENUNEXTICON", "next.gif"}, {"MENUITEMICON", "item.gif"}, {"MENUITEMFOLDERICON", "folder.gif"},
        {"IMAGEWIDTH", "24"}, {"IMAGEHEIGHT", "22"}, {"MENUWIDTH", "200"}, {"MENUSEPARATORCOLOR", "#A3A3A3"},
        {"MENUSEPARATORHEIGHT", "2"}, {"MENUBORDERCOLOR", "#A3A3A3"}, {"CLICKSTART", "true"},
        {"CLICKKILL", "true"}, {"KEEPHILITE", "true"}, {"SECONDVISIBLE", "1"}, {"SHOWVISITED", "true"},
        {"CHILDOVERLAP", "5"}, {"CHILDOFFSET", "3"}, {"PERCENTOVER", "null"}, {"ITEMPAD", "3"},
        {"BORDERWIDTH", "2"}, {"BORDERSTYLE", "outset"}, {"ITEMLINKBGCOLOR", "#D3D3D3"},
        {"ITEMNOLINKBGCOLOR", "#D3D3D3"}, {"ITEMFOLDERLINKBGCOLOR", "#D3D3D3"},
        {"ITEMFOLDERNOLINKBGCOLOR", "#D3D3D3"}, {"OVERBGCOLOR", "#000080"},
    };
    const Defaults ticker = {
        {"NAME", ""}, {"INDEX", ""}, {"IMAGEPATH", "/images"}, {"JSPATH", "/js"},
        {"TOP", int16_t(0)}, {"LEFT", int16_t(0)}, {"WIDTH", int16_t(200)}, {"HEIGHT", int16_t(20)},
        {"SCROLLSPEED", int16_t(20)}, {"SCROLLDIRECTION", int16_t(0)}, {"SCROLLSTEP", int16_t(1)},
        {"STARTPOSITION", int16_t(0)}, {"BGCOLOR", "#ffffc8"}, {"BGPICTURE", "#ffffc8"},
        {"POSITION", "relative"}, {"CELLWIDTH", int16_t(0)}, {"WRAPMODE", "OFF"}, {"CELLALIGN", "left"},
        {"SecondLine", "{color:green; font-weight:bold ;font-family:arial;font-size:8pt;}"},
        {"FirstLineNoLink", firstLine},
        {"FirstLineLink", "{a:hover {color:red; font-weight:bold;font-family:arial;font-size:10pt;}"
                          "a:link {color:red; font-weight:bold;font-family:arial;font-size:10pt;}"
                          "a:visited {color:red; font-weight:bold;font-family:arial;font-size:10pt;}"
                          "a:active {color:red; font-weight:bold;font-family:arial;font-size:10pt;}}"},
    };
    // Of these defaults only ExpandLevel is a number; the icon sizes are texts.
    const Defaults toc = {
        {"Name", ""}, {"Index", ""}, {"ImagePath", "/images"}, {"JsPath", "/js"}, {"iconWidth", "24"},
        {"iconHeight", "22"}, {"showRoot", "true"}, {"showIcons", "true"}, {"showTextLinks", "true"},
        {"ExpandLevel", int16_t(1)},
        {"ITEMFOLDERLINK", "{color:red;     font-weight:bold;   font-family:arial;  font-size:10pt; "
                           "text-decoration:none;}"},
        {"ITEMFOLDERNOLINK", "{color:black;   font-weight:bold;   font-family:arial;  font-size:10pt;}"},
        {"ITEMLINK", "{color:blue;    font-weight:bold;   font-family:arial;  font-size:10pt; text-decoration:none;}"},
        {"ITEMNOLINK", "{color:gray;    font-weight:bold;   font-family:arial;  font-size:10pt;}"},
        {"ITEMROOT", "{}"},
    };
    struct Case {
        const char* name;
        Ref<Renderer> renderer;
        const Defaults* defaults;
    };
    // Made directly and not by the factory, so the name and index are still the empty texts of the
    // defaults.
    for (const Case& c : {Case{"PopupMenu", make<PopupMenu>(), &popup}, Case{"Ticker", make<Ticker>(), &ticker},
                          Case{"TOC", make<TOC>(), &toc}}) {
        SCOPED_TRACE(c.name);
        const SettingsBag& bag = c.renderer->settings();
        // Has to stop the test when the counts differ, because the loop uses the bag's count to
        // index the expected list.
        ASSERT_EQ(bag.count(), c.defaults->size());
        // The bag counts its entries from 1 and the vector from 0, hence the i + 1.
        for (size_t i = 0; i < bag.count(); ++i) {
            SCOPED_TRACE(bag.keyAt(i + 1));
            // Compares the exact spelling, although lookups ignore case: "SecondLine" and
            // "iconWidth" must keep their mixed case.
            EXPECT_EQ(bag.keyAt(i + 1), (*c.defaults)[i].first);
            EXPECT_EQ(bag.valueAt(i + 1), (*c.defaults)[i].second);
        }
    }
}

TEST(Renderer, TreePropertyHandsTheTreeTheRenderersResponse) {
    Page page;
    for (const char* type : {"TOC", "POPUPMENU", "TICKER"}) {
        SCOPED_TRACE(type);
        Ref<Object> r = page.renderer(type);
        // The comparison is between references: the renderer must hold the page's own Response and
        // not another one.
        EXPECT_EQ(r->get("m_oResponse").toObject(), Ref<Object>(page.ctx->response()));
        EXPECT_EQ(r->get("m_oServer").toObject(), Ref<Object>(page.ctx->server()));
        Ref<Object> tree = Page::tree(r);
        EXPECT_EQ(tree->get("Version"), Variant("QUORVEL V4.01"));
        EXPECT_EQ(tree->get("m_Response").toObject(), Ref<Object>(page.ctx->response()));

        Ref<Object> other = make<Response>();
        // Replacing the renderer's Response must show in its tree at the next read of Tree,
        // although the tree had the page's Response before.
        r->set("m_oResponse", other);
        EXPECT_EQ(Page::tree(r)->get("m_Response").toObject(), other);
        // Assigning a tree gives it the current Response too.
        Ref<Object> fresh = page.ctx->server()->createObject("Quorvel.Tree");
        // Empties the new tree's Response, so that the check below cannot pass on a value the tree
        // got when it was created.
        fresh->set("m_Response", Ref<Object>());
        r->set("Tree", fresh);
        // Read from `fresh` itself and not through the renderer's Tree property, so the assignment
        // alone must have handed the Response over.
        EXPECT_EQ(fresh->get("m_Response").toObject(), other);
    }
}

TEST(Escaping, EscapeQuotesOnlyTouchesApostrophes) {
    // The last row holds a backslash, double quotes and a line break, which all stay as they are
    // here; jsLiteral is the function that escapes them.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"plain", "plain"}, {"'", "\\'"}, {"O'Neil", "O\\'Neil"},
        {"a\\b \"c\"\r\n", "a\\b \"c\"\r\n"},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(escapeQuotes(in), out);
    }
}

TEST(Escaping, JsLiteralEscapesWhatWouldBreakTheLiteral) {
    struct Case {
        std::string in;
        char delimiter;
        std::string out;
    };
    const Case cases[] = {
        {"plain text & <b>", '\'', "plain text & <b>"},
        {"O'Neil", '\'', "O\\'Neil"},
        {"O'Neil", '"', "O\\'Neil"},
        {"say \"hi\"", '\'', "say \"hi\""},
        {"say \"hi\"", '"', "say \\\"hi\\\""},
        {"a\\b", '\'', "a\\\\b"},
        {"a\r\nb", '\'', "a\\r\\nb"},
        {"</script>", '\'', "<\\/script>"},
        {"<</", '\'', "<<\\/"},
        {"x <!--<script>", '\'', "x \\x3C!--\\x3Cscript>"},
        {"#<!--<SCRIPT src=a>", '"', "#\\x3C!--\\x3CSCRIPT src=a>"},
        {"<ScRiPt<scripts<scrip <!- <!-", '\'', "\\x3CScRiPt\\x3Cscripts<scrip <!- <!-"},
        {"<!--</script>", '\'', "\\x3C!--<\\/script>"},
        {"x\xE2\x80\xA8y\xE2\x80\xA9z\xE2\x82\xAC", '\'', "x\\u2028y\\u2029z\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(jsLiteral(c.in, c.delimiter), c.out);
    }
}

}  // namespace
}  // namespace qv::test
