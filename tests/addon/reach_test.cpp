// The renderers give the same bytes, and raise the same errors after the
// same bytes, whether they read a core tree through the read interface and
// write through the platform's Response and Server, or reach the tree or the
// page objects by member name only.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "addon_test_support.h"
#include "by_name_forwarder.h"

namespace qv::test {
namespace {

enum class Reach { Typed, TreeByName, PageByName };

// nested.txt with texts that every escape rule has to deal with.
void makeHostile(const Ref<Object>& tree) {
    setLinkText(itemAt(tree, 1), "Text", "Root & \"co\" </script>");
    setLinkText(itemAt(tree, 1), "Icon", "root'\\.gif");
    setLinkText(itemAt(tree, 2), "Text", "Quote' \"dq\" back\\slash");
    setLinkText(itemAt(tree, 3), "Text", "line1\r\nline2 <!-- x -->");
    setLinkText(itemAt(tree, 3), "Href", "</script><script>alert(1)</script>");
    setLinkText(itemAt(tree, 3), "Target", "_\"top'");
    setLinkText(itemAt(tree, 4), "Text", "a#b<#c\\#d & <SCRIPT>");
    setLinkText(itemAt(tree, 4), "Icon", "ic</on.gif");
    setLinkText(itemAt(tree, 5), "Text", "\xE2\x80\xA8 sep \xE2\x80\xA9#<!--");
    setLinkText(itemAt(tree, 5), "Href", "x\\y'z\r\n");
    setLinkText(itemAt(tree, 6), "Target", "<script");
    setLinkText(itemAt(tree, 7), "Icon", "<");
}

struct Case {
    const char* name;
    const char* type;
    std::vector<const char*> methods;
    std::vector<std::pair<const char*, Variant>> settings;
    std::function<void(const Ref<Object>& renderer, const Ref<Object>& tree)> prepare =
        [](const Ref<Object>&, const Ref<Object>& tree) { makeHostile(tree); };
};

// A setting whose text comes from its default member, which takes the first
// item out of the tree each time it is read: drawing must not hold on to
// what it read of the tree across it.
class TreeShrinker final : public Object {
public:
    explicit TreeShrinker(Ref<Object> tree) : tree_(std::move(tree)) {}
    std::string value() const {
        late_bound::invokeMethod(late_bound::object(late_bound::read(tree_, "Items")), "Remove",
                                 Variant(int32_t(1)));
        return "left";
    }
    const ClassInfo& classInfo() const override {
        static const ClassInfo info = ClassBuilder<TreeShrinker>("TreeShrinker", "Test.TreeShrinker")
                                          .get<&TreeShrinker::value>("Value")
                                          .defaultMember("Value")
                                          .build();
        return info;
    }

private:
    Ref<Object> tree_;
};

void shrinkWhenRead(const Ref<Object>& renderer, const Ref<Object>& tree, const char* key) {
    setProp(renderer, key, Variant(Ref<Object>(make<TreeShrinker>(tree))));
}

// What the renderer wrote, then the error it raised (if any).
std::string draw(const Case& c, Reach reach) {
    Page page;
    Ref<Object> r = page.renderer(c.type, "nested.txt");
    const Ref<Object> tree = Page::tree(r);
    c.prepare(r, tree);
    for (const auto& [key, value] : c.settings) setProp(r, key, value);
    if (reach == Reach::TreeByName) r->set("Tree", Ref<Object>(make<ByName>(tree)));
    if (reach == Reach::PageByName) {
        r->set("m_oResponse", Ref<Object>(make<ByName>(page.ctx->response())));
        r->set("m_oServer", Ref<Object>(make<ByName>(page.ctx->server())));
    }
    page.take();
    std::string raised;
    try {
        for (const char* method : c.methods) r->call(method, {});
    } catch (const Error& e) {
        raised = "\nraised " + std::to_string(e.code()) + " " + e.source() + ": " + e.description();
    }
    return page.take() + raised;
}

TEST(Reach, TypedAndByNameDrawTheSameBytes) {
    const Case cases[] = {
        {"toc", "TOC", {"BuildScript"}, {}},
        {"toc settings", "TOC", {"BuildScript"}, {{"Index", Variant("x'</")}, {"ImagePath", Variant("<")}}},
        {"popup twice", "POPUPMENU", {"BuildMenu", "BuildMenu"}, {}},
        {"popup no icons", "POPUPMENU", {"BuildMenu"}, {{"MENUITEMICON", Variant("")}, {"IMAGEPATH", Variant("a<")}}},
        {"ticker", "TICKER", {"BuildMenu"}, {}},
        {"ticker vertical",
         "TICKER",
         {"BuildMenu"},
         {{"SCROLLDIRECTION", Variant("vertical")}, {"CELLWIDTH", Variant(int16_t(90))}, {"WRAPMODE", Variant("on")}}},
        // Raising midway: what was written before stays, nothing after.
        {"toc item without link", "TOC", {"BuildScript"}, {},
         [](const Ref<Object>&, const Ref<Object>& tree) {
             makeHostile(tree);
             itemAt(tree, 4)->set("Link", Ref<Object>());
         }},
        {"popup item without link", "POPUPMENU", {"BuildMenu", "BuildMenu"}, {},
         [](const Ref<Object>&, const Ref<Object>& tree) {
             makeHostile(tree);
             itemAt(tree, 5)->set("Link", Ref<Object>());
         }},
        {"ticker item without link", "TICKER", {"BuildMenu"}, {},
         [](const Ref<Object>&, const Ref<Object>& tree) { itemAt(tree, 7)->set("Link", Ref<Object>()); }},
        {"popup without root", "POPUPMENU", {"BuildMenu"}, {},
         [](const Ref<Object>&, const Ref<Object>& tree) { tree->let("DataSource", Variant("none")); }},
        {"ticker setting shrinks the tree", "TICKER", {"BuildMenu"}, {},
         [](const Ref<Object>& r, const Ref<Object>& tree) { shrinkWhenRead(r, tree, "CELLALIGN"); }},
        {"toc setting shrinks the tree", "TOC", {"BuildScript"}, {},
         [](const Ref<Object>& r, const Ref<Object>& tree) { shrinkWhenRead(r, tree, "iconWidth"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string typed = draw(c, Reach::Typed);
        EXPECT_EQ(draw(c, Reach::TreeByName), typed);
        EXPECT_EQ(draw(c, Reach::PageByName), typed);
    }
}

// The comparison above means something only if the hostile texts arrive,
// escaped, and the failing cases fail where they should.
TEST(Reach, HostileTextsArriveEscaped) {
    const std::string toc = draw({"toc", "TOC", {"BuildScript"}, {}}, Reach::Typed);
    EXPECT_NE(toc.find("makeFolder('Root &amp; &quot;co&quot; &lt;/script&gt;','','','root\\'\\\\.gif');\r\n"),
              std::string::npos)
        << toc;
    EXPECT_NE(toc.find("makeItem('line1\\r\\nline2 &lt;!-- x --&gt;', '<\\/script>\\x3Cscript>alert(1)<\\/script>',"
                       "'_\"top\\'',''"),
              std::string::npos)
        << toc;
    EXPECT_NE(toc.find("'\\u2028 sep \\u2029#&lt;!--'"), std::string::npos) << toc;

    const std::string ticker = draw({"ticker", "TICKER", {"BuildMenu"}, {}}, Reach::Typed);
    EXPECT_NE(ticker.find("FirstLineNoLink>a</span><BR><span class=Ticker0SecondLine>b<#c\\\\#d & \\x3CSCRIPT>"),
              std::string::npos)
        << ticker;

    const std::string failed = draw({"toc", "TOC", {"BuildScript"}, {},
                                     [](const Ref<Object>&, const Ref<Object>& tree) {
                                         itemAt(tree, 4)->set("Link", Ref<Object>());
                                     }},
                                    Reach::Typed);
    EXPECT_TRUE(failed.ends_with("myToc1.insertNode(myToc1_node2, myToc1_node3);\r\n"
                                 "\nraised 91 QuorvelFw.TOC: Object variable not set"))
        << failed;

    // The ticker reads its settings after the item count: the seventh item
    // is gone by then.
    const std::string shrunk = draw({"ticker", "TICKER", {"BuildMenu"}, {},
                                     [](const Ref<Object>& r, const Ref<Object>& tree) {
                                         shrinkWhenRead(r, tree, "CELLALIGN");
                                     }},
                                    Reach::Typed);
    EXPECT_TRUE(shrunk.starts_with("\nraised 9 ")) << shrunk;
}

}  // namespace
}  // namespace qv::test
