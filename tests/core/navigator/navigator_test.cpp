// The Navigator: who sees which item, the current item and its trail, the
// views for the renderers, breadcrumbs, the sitemap and the JSON tree.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "core/core_errors.h"
#include "core/navigator/navigator.h"
#include "core/register.h"
#include "platform/automation/component_registry.h"
#include "platform/automation/platform_errors.h"
#include "platform/directory/file_directory.h"
#include "platform/page/scripting_context.h"
#include "tests/support/error_of.h"
#include "tests/support/file_helpers.h"
#include "tests/support/scoped_services.h"
#include "tests/support/temp_folder.h"

namespace qv {
namespace {

using testing::errorOf;
using testing::TempFolder;
using testing::writeFile;

// alice is in Staff through two nested groups; Staff and Loop contain each
// other; admin is in Admins only.
constexpr const char* kDirectory =
    "[WinNT://CORP]\nClass=Domain\n"
    "[WinNT://CORP/alice]\nClass=User\n[WinNT://CORP/bob]\nClass=User\n[WinNT://CORP/admin]\nClass=User\n"
    "[WinNT://CORP/Team]\nClass=Group\nMembers=WinNT://CORP/alice\n"
    "[WinNT://CORP/Editors]\nClass=Group\nMembers=WinNT://CORP/Team\n"
    "[WinNT://CORP/Staff]\nClass=Group\nMembers=WinNT://CORP/Loop,WinNT://CORP/Editors\n"
    "[WinNT://CORP/Loop]\nClass=Group\nMembers=WinNT://CORP/Staff\n"
    "[WinNT://CORP/Admins]\nClass=Group\nMembers=WinNT://CORP/admin\n";

// Items come back in the order of loadedItems(), which counts from 1: at(1) is the first item and
// at(count()) the last. An empty tree gives an empty list.
std::vector<std::string> texts(const Ref<Tree>& tree) {
    std::vector<std::string> out;
    for (int32_t i = 1; i <= tree->loadedItems()->count(); ++i) out.emplace_back(tree->loadedItems()->at(size_t(i))->link()->text());
    return out;
}

// The same listing for a bare Items collection, such as the one activeTrail() returns, with the
// same 1-based positions.
std::vector<std::string> texts(const Ref<Items>& items) {
    std::vector<std::string> out;
    for (int32_t i = 1; i <= items->count(); ++i) out.emplace_back(items->at(size_t(i))->link()->text());
    return out;
}

// A tree built by hand, marked loaded: its root links to "/".
Ref<Tree> handTree() {
    // The builder links nothing but the root. A test that adds items has to give each its ID, hook
    // it up as a child or sibling, and add it to loadedItems() as well, because the walk follows
    // the links while the helpers here read the list.
    Ref<Tree> tree = make<Tree>();
    tree->setDataSource("NONE");
    Ref<Item> root = make<Item>();
    root->setId(1);
    root->link()->setHref("/");
    tree->loadedItems()->add(root);
    tree->setRoot(root);
    tree->setLoaded(true);
    return tree;
}

// The result of rootItem() is dropped: the call is there to have the file read, so that callers
// can go straight to loadedItems(). The path may be relative, as the fixture's is, so the tests
// depend on the working directory they are started in.
Ref<Tree> loadTree(const std::string& path) {
    Ref<Tree> tree = make<Tree>();
    tree->setDataSource("TEXT");
    tree->setDomain("CORP");
    tree->setPhysicalPath(path);
    tree->rootItem();
    return tree;
}

class NavigatorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The lambda runs on the first pass and its result stays in the static, so components are
        // registered once per process even when the suite is set up again in a repeated run. The
        // fixture's createObject call looks the Navigator up by its registered name.
        static const bool registered = [] {
            registerCoreComponents(ComponentRegistry::instance());
            return true;
        }();
        (void)registered;
    }
    void SetUp() override {
        // The directory is in place before any Navigator is made, so group lookups in a test see
        // kDirectory unless the test installs something else.
        services_.useDirectory(std::shared_ptr<const Directory>(FileDirectory::parse(kDirectory, "test")));
        ctx_ = make<ScriptingContext>("/tmp", "/index.asp");
        tree_ = loadTree("navigator/fixtures/site.txt");
    }
    void TearDown() override {
        ctx_->endPage();
        services_.useDirectory(nullptr);
    }
    // A Navigator made as a page makes it, for `user` on the page `url`.
    Ref<Navigator> navigator(const std::string& user, const std::string& url = "/") {
        // The server variables are filled in before createObject, so whatever the new Navigator
        // takes from the request already describes this visitor and this page.
        ctx_->request()->setServerVariable("LOGON_USER", user);
        ctx_->request()->setServerVariable("HTTP_HOST", "www.example.org");
        // The URL is split at its first question mark: "/a.asp?x=1" gives the script name "/a.asp"
        // and the query "x=1". Without one, q is npos, substr(0, npos) takes the whole URL and the
        // query is empty.
        size_t q = url.find('?');
        ctx_->request()->setServerVariable("SCRIPT_NAME", url.substr(0, q));
        ctx_->request()->setServerVariable("QUERY_STRING", q == std::string::npos ? "" : url.substr(q + 1));
        Ref<Navigator> nav = refCast<Navigator>(ctx_->server()->createObject("Quorvel.Navigator"));
        // The tree is handed over here, so a test that wants another tree replaces tree_ before it
        // calls navigator(), or calls setTree on the result.
        nav->setTree(tree_);
        return nav;
    }
    // Each argument defaults to an omitted Variant, as when a script leaves out an optional
    // argument; that is different from passing 0 or false.
    Ref<Tree> view(const Ref<Navigator>& nav, Variant start = Variant::omitted(), Variant depth = Variant::omitted(),
                   Variant branch = Variant::omitted()) {
        return nav->view(start, depth, branch);
    }
    // Reading also clears the body, so each call returns what was written since the previous one
    // and a test can check several outputs in a row.
    std::string written() {
        std::string body = ctx_->response()->body();
        ctx_->response()->clear();
        return body;
    }
    // The first item with this text wins. A missing item is recorded as a failure without ending
    // the test, because the fatal assertions of the test library cannot be used in a function that
    // returns a value; the caller then gets a null Ref.
    Ref<Item> itemNamed(const std::string& text) {
        for (int32_t i = 1; i <= tree_->loadedItems()->count(); ++i)
            if (tree_->loadedItems()->at(size_t(i))->link()->text() == text) return tree_->loadedItems()->at(size_t(i));
        ADD_FAILURE() << "no item " << text;
        return {};
    }

    // A tree loaded from a text file of these lines.
    Ref<Tree> treeOf(const std::string& lines) {
        // The counter gives each file its own name, so a second tree in the same test does not
        // overwrite the first one's file.
        const std::string path = temp_.file("tree" + std::to_string(++files_) + ".txt");
        writeFile(path, lines);
        return loadTree(path);
    }

    TempFolder temp_{"qv-navigator"};
    int files_ = 0;
    Ref<ScriptingContext> ctx_;
    Ref<Tree> tree_;

protected:
    // The directory each test installs, put back after it.
    qv::testing::ScopedServices services_;
};

// The texts are in view order, depth first. The restricted folders of the fixture sit between
// "Blue gadgets" (index 4) and "Café & <menu>" (index 5), which is why the expectations insert at
// index 5.
const std::vector<std::string> kPublic = {"Home",     "Products", "Widgets", "Red gadgets", "Blue gadgets",
                                          "Café & <menu>", "External", "Mail", "Script", "Nothing", "Hash"};

// Base is taken by value, so the shared list stays as it is. The insertion goes before index at,
// which may be at most base.size(): with(kPublic, 5, {"Staff", "Handbook"}) puts both just ahead
// of "Café & <menu>".
std::vector<std::string> with(std::vector<std::string> base, size_t at, std::vector<std::string> extra) {
    base.insert(base.begin() + long(at), extra.begin(), extra.end());
    return base;
}

// The three spellings of alice have to resolve to one account: a bare name takes the tree's domain
// CORP, both slashes separate domain and name, and case does not count. Since Staff and Loop
// contain each other, the group search must also stop at groups it has already visited.
TEST_F(NavigatorTest, EachVisitorSeesWhatTheirGroupsAdmit) {
    struct Case {
        const char* user;
        std::vector<std::string> visible;
    } cases[] = {
        {"", kPublic},
        {"bob", kPublic},
        // Through Team, Editors and Staff; Payroll (Admins) stays hidden.
        {"alice", with(kPublic, 5, {"Staff", "Handbook"})},
        {"CORP\\alice", with(kPublic, 5, {"Staff", "Handbook"})},
        {"corp/ALICE", with(kPublic, 5, {"Staff", "Handbook"})},
        // Payroll admits Admins, but its folder Staff does not admit admin.
        {"admin", with(kPublic, 5, {"Admin", "Users"})},
        {"nobody", kPublic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        Ref<Navigator> nav = navigator(c.user);
        EXPECT_EQ(texts(view(nav)), c.visible);
        for (int32_t i = 1; i <= tree_->loadedItems()->count(); ++i) {
            const Ref<Item>& item = tree_->loadedItems()->at(size_t(i));
            // Items are looked up by text, so this holds as long as no hidden item shares its text
            // with a visible one. The check ties canSee to the view: an item is listed exactly
            // when canSee admits it, which for Payroll and admin includes the folder above it.
            const bool listed = std::count(c.visible.begin(), c.visible.end(), item->link()->text()) > 0;
            EXPECT_EQ(nav->canSee(item), listed) << item->link()->text();
        }
    }
}

TEST_F(NavigatorTest, DomainComesFromNavigatorThenRegistryThenTree) {
    // SetUp loads the tree with the domain CORP. It is emptied first so that no source supplies a
    // domain and each one can then be tried alone.
    tree_->setDomain("");
    Ref<Item> staff = itemNamed("Staff");
    Ref<Navigator> nav = navigator("alice");
    EXPECT_FALSE(nav->canSee(staff)) << "bare names need a domain";
    // The same Navigator is asked again about the same item, so an answer kept from before the
    // domain changed would fail here.
    nav->setDomain("CORP");
    EXPECT_TRUE(nav->canSee(staff));

    const std::string ini = temp_.file("quorvel.ini");
    writeFile(ini, "[_Global]\nDomain=CORP\n[Main]\nDataSource=NONE\n");
    Ref<TreeDb> db = make<TreeDb>();
    std::string path = ini;
    db->openDb(path);
    // A fresh Navigator has an empty Domain again; with the previous one, the CORP set by hand
    // would hide whether the registry was consulted.
    nav = navigator("alice");
    nav->setRegistry(db);
    EXPECT_TRUE(nav->canSee(staff)) << "the registry's domain while Domain is empty";
    nav->setRegistry(nullptr);
    tree_->setDomain("CORP");
    nav->setTree(tree_);
    EXPECT_TRUE(nav->canSee(staff)) << "the tree's domain when neither is set";
}

TEST_F(NavigatorTest, AnUnboundDirectoryHidesEveryRestrictedItem) {
    // This removes the directory SetUp installed. Membership can then not be shown for alice, and
    // the outcome has to be refusal: she gets the same list as an anonymous visitor.
    services_.useDirectory(nullptr);
    EXPECT_EQ(texts(view(navigator("alice"))), kPublic);
}

TEST_F(NavigatorTest, ViewHasThePositionsOfATreeFileWithTheSameItems) {
    // The file that holds exactly alice's items, loaded by the text store.
    std::ifstream in("navigator/fixtures/site.txt");
    std::string lines;
    for (std::string line; std::getline(in, line);) {
        // A line is dropped if one of these words occurs anywhere in it, its URL included, so a
        // new fixture item that mentions one of them would vanish from the comparison. rfind with
        // position 0 can match at the start alone, which makes it a prefix test for "-1;".
        if (line.find("Payroll") != std::string::npos || line.find("Admin") != std::string::npos ||
            line.find("Users") != std::string::npos || line.rfind("-1;", 0) == 0)
            continue;
        lines += line + "\n";
    }
    Ref<Tree> file = treeOf(lines);
    Ref<Tree> v = view(navigator("alice"));
    // The counts have to agree before the loop, because it uses one index for both lists.
    ASSERT_EQ(v->loadedItems()->count(), file->loadedItems()->count());
    EXPECT_TRUE(v->loaded());
    EXPECT_EQ(v->dataSource(), "NONE");
    for (int32_t i = 1; i <= v->loadedItems()->count(); ++i) {
        const Ref<Item>& a = v->loadedItems()->at(size_t(i));
        const Ref<Item>& b = file->loadedItems()->at(size_t(i));
        SCOPED_TRACE(b->link()->text());
        // View items are renumbered without gaps: "Café & <menu>" has ID 11 in the full tree, but
        // with Payroll, Admin and Users hidden from alice it becomes 8. The parent, child and
        // sibling IDs must follow the new numbers too.
        EXPECT_EQ(a->id(), b->id());
        EXPECT_EQ(a->parentId(), b->parentId());
        EXPECT_EQ(a->childId(), b->childId());
        EXPECT_EQ(a->siblingId(), b->siblingId());
        EXPECT_EQ(a->level(), b->level());
        EXPECT_EQ(a->hasChild(), b->hasChild());
        EXPECT_EQ(a->hasSibling(), b->hasSibling());
        EXPECT_EQ(a->likeAFolder(), b->likeAFolder());
        EXPECT_EQ(a->itemDate(), b->itemDate());
        EXPECT_EQ(a->shortCut(), b->shortCut());
        EXPECT_EQ(a->link()->href(), b->link()->href());
        EXPECT_EQ(a->link()->target(), b->link()->target());
        EXPECT_EQ(a->acl()->count(), b->acl()->count());
        // -2 stands in for a null link. Two missing links compare equal, and a link missing on one
        // side shows as a mismatch instead of a null dereference.
        EXPECT_EQ(a->child() ? a->child()->id() : -2, b->child() ? b->child()->id() : -2);
        EXPECT_EQ(a->sibling() ? a->sibling()->id() : -2, b->sibling() ? b->sibling()->id() : -2);
        EXPECT_EQ(a->parent() ? a->parent()->id() : -2, b->parent() ? b->parent()->id() : -2);
    }
    // Refs compare by identity here: the root must be the very object that comes first in the
    // list, not an equal copy.
    EXPECT_EQ(v->rootItem(), v->loadedItems()->at(1));
    EXPECT_EQ(v->rootItem()->backLink()->text(), "Site");
    EXPECT_NE(v->loadedItems()->at(1), tree_->loadedItems()->at(1)) << "copies, not the tree's items";
}

TEST_F(NavigatorTest, ViewSlices) {
    struct Case {
        const char* url;
        Variant start, depth, branch;
        // Levels count from the view's own root. Start picks the trail item at that level and
        // depth limits how far below it the view goes. On /products/widgets.asp the trail is Home,
        // Products, Widgets, so start 1 gives "Products@0" with its children at level 1, and depth
        // 0 leaves Products alone.
        std::vector<std::string> expected;  // text@level
    } cases[] = {
        {"/products/widgets.asp", Variant::omitted(), Variant(1), Variant::omitted(),
         {"Home@0", "Products@1", "Staff@1", "Café & <menu>@1", "External@1", "Mail@1", "Script@1", "Nothing@1",
          "Hash@1"}},
        {"/products/widgets.asp", Variant(1), Variant::omitted(), Variant::omitted(),
         {"Products@0", "Widgets@1", "Red gadgets@1", "Blue gadgets@1"}},
        {"/products/widgets.asp", Variant(1), Variant(0), Variant::omitted(), {"Products@0"}},
        // The branch-only view opens the trail's items only.
        {"/staff/handbook.asp", Variant(0), Variant::omitted(), Variant(true),
         {"Home@0", "Products@1", "Staff@1", "Handbook@2", "Café & <menu>@1", "External@1", "Mail@1",
          "Script@1", "Nothing@1", "Hash@1"}},
        // No current item that deep: an empty view.
        {"/", Variant(1), Variant::omitted(), Variant::omitted(), {}},
        {"/nowhere/at/all", Variant(2), Variant::omitted(), Variant::omitted(), {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.url);
        Ref<Navigator> nav = navigator("alice", c.url);
        Ref<Tree> v = nav->view(c.start, c.depth, c.branch);
        std::vector<std::string> got;
        for (int32_t i = 1; i <= v->loadedItems()->count(); ++i) {
            const Ref<Item>& item = v->loadedItems()->at(size_t(i));
            got.push_back(std::string(item->link()->text()) + "@" + std::to_string(item->level()));
            // IDs start at 1 in every slice, also when the view begins below the tree's root.
            EXPECT_EQ(item->id(), i);
        }
        EXPECT_EQ(got, c.expected);
        // When the trail does not reach the start level, the caller gets a view with no items and
        // a null root, not a null view. /nowhere/at/all falls back to Home, so its trail ends at
        // level 0 and start 2 finds nothing.
        EXPECT_EQ(v->rootItem() == nullptr, c.expected.empty());
    }
}

TEST_F(NavigatorTest, CurrentItemMatching) {
    struct Case {
        const char* user;
        const char* url;
        // A folder URL also matches with its slash missing or a default page added. The tree's
        // blue item asks for size=2&colour=blue and still matches in the other order; colour=green
        // fits neither gadgets item, so Products is chosen. Ancestors are compared by whole path
        // segments: /productsx/a.asp is not under /products/ and falls back to Home.
        const char* current;  // null: none
    } cases[] = {
        {"", "/products/widgets.asp", "Widgets"},
        {"", "/products/", "Products"},
        {"", "/products", "Products"},
        {"", "/products/index.asp", "Products"},
        {"", "/products/Default.htm", "Products"},
        {"", "/default.asp", "Home"},
        {"", "http://WWW.example.org:80/products/widgets.asp", "Widgets"},
        {"", "/products/./x/../widgets.asp", "Widgets"},
        {"", "/search page/café.asp", "Café & <menu>"},
        {"", "/search%20page/caf%c3%a9.asp", "Café & <menu>"},
        {"", "/products/%77idgets.asp", "Widgets"},
        // The query decides between items of one path, in any order.
        {"", "/products/gadgets.asp?colour=red", "Red gadgets"},
        {"", "/products/gadgets.asp?colour=blue&size=2", "Blue gadgets"},
        {"", "/products/gadgets.asp?colour=red&page=2", "Red gadgets"},
        {"", "/products/gadgets.asp?colour=green", "Products"},
        // A query only one item has is ignored.
        {"", "/products/widgets.asp?page=3", "Widgets"},
        // The nearest ancestor for pages not in the tree.
        {"", "/products/widgets/blue.asp", "Products"},
        {"", "/productsx/a.asp", "Home"},
        {"", "/about.html", "Home"},
        // Hidden items are never current; their nearest visible ancestor is.
        {"", "/staff/handbook.asp", "Home"},
        {"alice", "/staff/handbook.asp", "Handbook"},
        {"alice", "/staff/payroll.asp", "Staff"},
        {"admin", "/admin/users.asp", "Users"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + c.url);
        Ref<Navigator> nav = navigator(c.user);
        // The Navigator is made on "/" and then moved, so the result has to come from the URL set
        // here and not from the request.
        nav->setCurrentUrl(c.url);
        // The Variant is empty when there is no current item and holds the Item as an object
        // otherwise, so the type is checked before the cast.
        Variant current = nav->currentItem();
        if (!c.current) {
            EXPECT_TRUE(current.isEmpty());
            continue;
        }
        ASSERT_TRUE(current.isObject());
        EXPECT_EQ(refCast<Item>(current.object())->link()->text(), c.current);
    }
}

TEST_F(NavigatorTest, LinksThatGoNowhereNeverMatch) {
    // A tree of nothing but links that lead off the site or nowhere.
    tree_ = treeOf("0;Root;;;;;;;\n1;Hash;#;;;;;;\n1;Script;javascript:go('/a');;;;;;\n"
                           "1;Other;http://other.example/a;;;;;;\n1;Mail;mailto:x@example.org;;;;;;\n");
    for (const char* url : {"/a", "/", "http://other.example/a", "#"}) {
        SCOPED_TRACE(url);
        Ref<Navigator> nav = navigator("", url);
        EXPECT_TRUE(nav->currentItem().isEmpty());
        EXPECT_EQ(nav->activeTrail()->count(), 0);
    }
}

TEST_F(NavigatorTest, ActiveTrailAndBreadcrumbs) {
    Ref<Navigator> nav = navigator("alice", "/staff/handbook.asp");
    // The trail runs from the root down to the current item, both included. Breadcrumbs follow the
    // same order and write the last entry as plain text, since it is the page itself.
    EXPECT_EQ(texts(nav->activeTrail()), (std::vector<std::string>{"Home", "Staff", "Handbook"}));
    nav->writeBreadcrumbs();
    EXPECT_EQ(written(),
              "<nav aria-label=\"Breadcrumb\"><ol>\r\n"
              "<li><a href=\"/\">Home</a></li>\r\n"
              "<li><a href=\"/staff/\">Staff</a></li>\r\n"
              "<li aria-current=\"page\">Handbook</li>\r\n"
              "</ol></nav>\r\n");
    // The URL changes on a Navigator that has already worked out a trail, so the old trail must
    // not be reused. The escapes are in upper case here and lower case in the matching test; both
    // name the same item.
    nav->setCurrentUrl("/search%20page/caf%C3%A9.asp");
    nav->writeBreadcrumbs();
    EXPECT_EQ(written(),
              "<nav aria-label=\"Breadcrumb\"><ol>\r\n"
              "<li><a href=\"/\">Home</a></li>\r\n"
              "<li aria-current=\"page\">Café &amp; &lt;menu&gt;</li>\r\n"
              "</ol></nav>\r\n");
    // No item has this path, so Home becomes current as the nearest ancestor. A trail of one item
    // is written without any link.
    nav->setCurrentUrl("/elsewhere");
    nav->writeBreadcrumbs();
    EXPECT_EQ(written(), "<nav aria-label=\"Breadcrumb\"><ol>\r\n<li aria-current=\"page\">Home</li>\r\n</ol></nav>\r\n");
}

TEST_F(NavigatorTest, BreadcrumbLinksAreEncodedAndOnlyForSafeSchemes) {
    // The four items are nested one inside the other, so a visit to /a/b/c puts all of them on the
    // trail. The two middle ones have javascript: and data: links, which leave the text in place
    // but without an anchor.
    tree_ = treeOf("0;Root \"1\";/a?x=1&y=\"2\";;;;;;\n1;Folder;javascript:alert(1);;;;;;\n"
                           "2;Data;data:text/html,hi;;;;;;\n3;</script><script>alert(1)</script>;/a/b/c;;;;;;\n");
    Ref<Navigator> nav = navigator("", "/a/b/c");
    nav->writeBreadcrumbs();
    EXPECT_EQ(written(),
              "<nav aria-label=\"Breadcrumb\"><ol>\r\n"
              "<li><a href=\"/a?x=1&amp;y=&quot;2&quot;\">Root &quot;1&quot;</a></li>\r\n"
              "<li>Folder</li>\r\n"
              "<li>Data</li>\r\n"
              "<li aria-current=\"page\">&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;</li>\r\n"
              "</ol></nav>\r\n");
    nav->writeBreadcrumbsJsonLd();
    const std::string block = written();
    const std::string open = "<script type=\"application/ld+json\">", close = "</script>\r\n";
    // Both ends are checked with fatal assertions before the body is cut out, because the length
    // computed below would wrap around if the block were shorter than its two tags.
    ASSERT_EQ(block.substr(0, open.size()), open);
    ASSERT_EQ(block.substr(block.size() - close.size()), close);
    const std::string body = block.substr(open.size(), block.size() - open.size() - close.size());
    EXPECT_EQ(body.find('<'), std::string::npos) << "nothing can end the script block";
    // Parsing undoes the escapes that kept '<' out of the raw text, so the names below can be
    // compared with what the tree file holds.
    nlohmann::json ld = nlohmann::json::parse(body);
    EXPECT_EQ(ld["@context"], "https://schema.org");
    EXPECT_EQ(ld["@type"], "BreadcrumbList");
    ASSERT_EQ(ld["itemListElement"].size(), 4u);
    // Item URLs are absolute, built from the HTTP_HOST that navigator() sets. They are JSON
    // strings, so the ampersand and quotes appear without the HTML entities of the breadcrumb
    // list.
    EXPECT_EQ(ld["itemListElement"][0],
              nlohmann::json::parse(R"({"@type":"ListItem","position":1,"name":"Root \"1\"",
                                        "item":"http://www.example.org/a?x=1&y=\"2\""})"));
    // An entry whose link has a refused scheme keeps its name and position but gets no item key at
    // all, rather than an empty one.
    EXPECT_FALSE(ld["itemListElement"][1].contains("item"));
    EXPECT_FALSE(ld["itemListElement"][2].contains("item"));
    EXPECT_EQ(ld["itemListElement"][3]["name"], "</script><script>alert(1)</script>");
    // Unlike the HTML list, where the current page has no link, the structured data gives the last
    // entry its URL as well.
    EXPECT_EQ(ld["itemListElement"][3]["item"], "http://www.example.org/a/b/c");
}

TEST_F(NavigatorTest, SitemapOfWhatAnonymousVisitorsSee) {
    // The visitor is alice on purpose: Staff and Handbook are visible to her and must still be
    // missing from the sitemap. Links that leave the site or lead to no page are left out too, and
    // lastmod is written just for items with a date.
    Ref<Navigator> nav = navigator("alice");
    nav->writeSitemap("https://www.example.org/");
    EXPECT_EQ(written(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
              "<url><loc>https://www.example.org/</loc><lastmod>2026-01-05</lastmod></url>\n"
              "<url><loc>https://www.example.org/products/</loc><lastmod>2026-03-01</lastmod></url>\n"
              "<url><loc>https://www.example.org/products/widgets.asp</loc><lastmod>2026-02-01</lastmod></url>\n"
              "<url><loc>https://www.example.org/products/gadgets.asp?colour=red</loc></url>\n"
              "<url><loc>https://www.example.org/products/gadgets.asp?size=2&amp;colour=blue</loc></url>\n"
              "<url><loc>https://www.example.org/search%20page/caf%C3%A9.asp</loc></url>\n"
              "</urlset>\n");
}

TEST_F(NavigatorTest, SitemapResolvesAndListsEachUrlOnce) {
    // Relative links resolve against /shop/, so sub/../b.asp becomes /shop/b.asp. Without its
    // fragment /a.asp#top equals /a.asp: one entry remains, in the first one's place with the
    // later date, 2026-05-02. February 30 is no date, so lastmod is dropped. Host case and the
    // default port 443 do not make another site, but another scheme or host does, and the URL of
    // over 2,100 characters is skipped.
    tree_ = treeOf("0;Root;index.asp;;;;2026-01-01;;\n1;A;/a.asp#top;;;;2026-01-02;;\n"
                           "1;A again;/a.asp;;;;2026-05-02;;\n1;Rel;sub/../b.asp?q=<x>&r='y';;;;2026-02-30;;\n"
                           "1;Same host;https://WWW.EXAMPLE.ORG:443/c.asp;;;;;;\n1;Other scheme;http://www.example.org/d;;;;;;\n"
                           "1;Other;https://elsewhere.example/;;;;;;\n1;Long;/" + std::string(2100, 'x') + ";;;;;;\n");
    Ref<Navigator> nav = navigator("");
    nav->writeSitemap("https://www.example.org/shop/");
    EXPECT_EQ(written(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
              "<url><loc>https://www.example.org/shop/index.asp</loc><lastmod>2026-01-01</lastmod></url>\n"
              "<url><loc>https://www.example.org/a.asp</loc><lastmod>2026-05-02</lastmod></url>\n"
              "<url><loc>https://www.example.org/shop/b.asp?q=%3Cx%3E&amp;r=&apos;y&apos;</loc></url>\n"
              "<url><loc>https://www.example.org/c.asp</loc></url>\n"
              "</urlset>\n");
}

TEST_F(NavigatorTest, SitemapErrorsWriteNothing) {
    Ref<Navigator> nav = navigator("");
    // In order: empty, no scheme or host, a scheme other than http and https, an empty host, no
    // scheme, a user name before the host, a space in the host and a quote in the host. The
    // message repeats the base as it was given.
    for (const char* base : {"", "/relative/", "ftp://www.example.org/", "https:///path", "www.example.org",
                             "http://user@www.example.org/", "http://a b/", "http://x\"/"}) {
        SCOPED_TRACE(base);
        Error e = errorOf([&] { nav->writeSitemap(base); });
        EXPECT_EQ(e.code(), core_errors::kInvalidBaseUrl.code);
        EXPECT_EQ(e.source(), "Quorvel.Navigator");
        EXPECT_EQ(e.description(), std::string(" : invalid base URL '") + base +
                                       "' (Error 1401) an absolute http or https URL with a host is needed");
    }
    // 50,001 distinct URLs: one more than a sitemap file may hold.
    Ref<Tree> big = handTree();
    const Ref<Item>& root = big->root();
    // A plain pointer is enough here: loadedItems() holds a reference to each item, so the
    // previous one stays alive while the next is linked to it.
    Item* previous = nullptr;
    // The root's own "/" counts as a URL, so 50,000 siblings make 50,001. They are one flat chain:
    // the first is the root's child and each later one the sibling of the item before. The root
    // has ID 1, hence i + 1.
    for (int i = 1; i <= 50000; ++i) {
        Ref<Item> item = make<Item>();
        item->link()->setHref("/p" + std::to_string(i));
        item->setId(i + 1);
        if (previous) {
            previous->setSiblingId(i + 1);
            previous->setSibling(item);
        } else {
            root->setChild(item);
        }
        previous = item.get();
        big->loadedItems()->add(item);
    }
    nav->setTree(big);
    Error e = errorOf([&] { nav->writeSitemap("https://www.example.org/"); });
    EXPECT_EQ(e.code(), core_errors::kSitemapUrls.code);
    EXPECT_EQ(e.source(), "Quorvel.Navigator");
    EXPECT_EQ(e.description(),
              " : the sitemap would hold 50001 URLs, more than the 50000 of one sitemap file (Error 1400) ");
    // The body has not been read or cleared since the test began, so this covers the refused base
    // URLs as well as the oversized sitemap: the checks have to finish before the first byte is
    // written.
    EXPECT_EQ(written(), "");
}

TEST_F(NavigatorTest, JsonOfTheVisibleTree) {
    Ref<Navigator> nav = navigator("alice");
    Variant from = Variant::omitted(), depth = Variant::omitted();
    nav->writeJson(from, depth);
    nlohmann::json tree = nlohmann::json::parse(written());
    EXPECT_EQ(tree["id"], 1);
    EXPECT_EQ(tree["text"], "Home");
    EXPECT_EQ(tree["href"], "/");
    EXPECT_EQ(tree["folder"], true);
    std::vector<std::string> top;
    for (const auto& child : tree["children"]) top.push_back(child["text"]);
    // Admin is absent because alice cannot see it, so Staff is followed directly by "Café &
    // <menu>".
    EXPECT_EQ(top, (std::vector<std::string>{"Products", "Staff", "Café & <menu>", "External", "Mail", "Script",
                                             "Nothing", "Hash"}));
    const nlohmann::json& staff = tree["children"][1];
    EXPECT_EQ(staff, nlohmann::json::parse(R"({"id":6,"text":"Staff","href":"/staff/","target":"","icon":"",
        "folder":true,"children":[{"id":7,"text":"Handbook","href":"/staff/handbook.asp","target":"","icon":"",
        "folder":false,"children":[]}]})"));

    // IDs in the JSON are those of the full tree, not of a view. With depth 0 Staff still says
    // "folder":true beside an empty children list, so a reader can tell a cut-off folder from an
    // item without children.
    from = Variant(6);
    depth = Variant(0);
    nav->writeJson(from, depth);
    // The raw text is compared this time, which also fixes the key order and the lack of white
    // space; a parsed comparison would miss both.
    EXPECT_EQ(written(),
              "{\"id\":6,\"text\":\"Staff\",\"href\":\"/staff/\",\"target\":\"\",\"icon\":\"\",\"folder\":true,"
              "\"children\":[]}");
    // 11 is the item's ID in the full tree, although it would be the eighth item of alice's view.
    from = Variant(11);  // "Café & <menu>", escaped for script blocks too
    depth = Variant::omitted();
    nav->writeJson(from, depth);
    EXPECT_EQ(written(),
              "{\"id\":11,\"text\":\"Café \\u0026 \\u003cmenu\\u003e\",\"href\":\"/search%20page/caf%C3%A9.asp\","
              "\"target\":\"\",\"icon\":\"\",\"folder\":false,\"children\":[]}");
    // Hidden and unknown IDs give the same error and wording, so the reply does not reveal whether
    // a hidden item exists.
    for (int32_t hidden : {8, 9, 999}) {  // Payroll and Admin are hidden from alice; 999 does not exist
        SCOPED_TRACE(hidden);
        from = Variant(hidden);
        Error e = errorOf([&] { nav->writeJson(from, depth); });
        EXPECT_EQ(e.code(), core_errors::kNoVisibleItem.code);
        EXPECT_EQ(e.source(), "Quorvel.Navigator");
        EXPECT_EQ(e.description(), " : no visible item with ID " + std::to_string(hidden) + " (Error 1402) ");
    }
}

TEST_F(NavigatorTest, DeepAndLongTreesNeedNoRecursion) {
    // A 100,000-deep chain whose links loop back to the root at the end.
    Ref<Tree> deep = handTree();
    Ref<Item> root = deep->root();
    Ref<Item> at = root;
    // The loop adds 99,999 items below the root, each the sole child of the one before, so the
    // deepest has ID 100000 and the URL /d99999. A walk that called itself once per level could
    // exhaust the stack at this depth.
    for (int i = 1; i < 100000; ++i) {
        Ref<Item> child = at->addChild();
        child->link()->setHref("/d" + std::to_string(i));
        child->setId(i + 1);
        at->setChildId(i + 1);
        deep->loadedItems()->add(child);
        at = child;
    }
    // The last item points back to the root. The exact counts below show that each walk stops at
    // an item it has already met instead of going round again.
    at->setChild(root);
    Ref<Navigator> nav = navigator("", "/d99999");
    nav->setTree(deep);
    EXPECT_EQ(nav->activeTrail()->count(), 100000);
    EXPECT_EQ(view(nav)->loadedItems()->count(), 100000);
    Variant from = Variant::omitted(), depth = Variant::omitted();
    nav->writeJson(from, depth);
    const std::string json = written();
    // The deepest object ends in "[]}", 3 characters from the last "[]". Each of its 99,999
    // ancestors then adds "]}", so the distance to the end is 3 + 199,998 = 200,001, or 1 + 2 *
    // 100,000.
    EXPECT_EQ(json.size() - json.rfind("[]"), 1u + 2 * 100000) << "every object closed";
}

TEST_F(NavigatorTest, MissingTreeItemOrResponseIs91) {
    // Made directly and not through a page, this Navigator has neither a tree nor a Response. The
    // calls go through invoke, by name as a script makes them, so the error's source is checked on
    // that route too.
    Ref<Navigator> nav = make<Navigator>();
    auto expect91 = [](const std::function<void()>& call) {
        Error e = errorOf(call);
        EXPECT_EQ(e.code(), uint32_t(errors::kObjectNotSet));
        EXPECT_EQ(e.source(), "Quorvel.Navigator");
    };
    std::vector<Variant> none;
    expect91([&] { nav->invoke("CurrentItem", MemberKind::Get, none); });
    expect91([&] { nav->invoke("View", MemberKind::Method, none); });
    std::vector<Variant> nothing{Variant::nothing()};
    expect91([&] { nav->invoke("CanSee", MemberKind::Method, nothing); });
    // With a tree in place, the two writers get past the tree check and the error comes from the
    // missing Response.
    nav->setTree(tree_);
    std::vector<Variant> base{Variant("https://www.example.org/")};
    expect91([&] { nav->invoke("WriteSitemap", MemberKind::Method, base); });
    expect91([&] { nav->invoke("WriteBreadcrumbs", MemberKind::Method, none); });
}

// A scripting context with a Response and nothing else, as a command that
// writes a sitemap outside any web request may hand over.
class ResponseOnlyContext final : public Object {
public:
    explicit ResponseOnlyContext(Ref<Response> r) : response_(std::move(r)) {}
    Ref<Response> response() const { return response_; }
    // Response is the one member that can be found by name on this object, so code that asks it
    // for a Request has to cope with there being none. The table is static and built on the first
    // call.
    const ClassInfo& classInfo() const override {
        static const ClassInfo info =
            ClassBuilder<ResponseOnlyContext>("Context", "Test").get<&ResponseOnlyContext::response>("Response").build();
        return info;
    }

private:
    Ref<Response> response_;
};

TEST_F(NavigatorTest, WritesWithAContextThatHasNoRequest) {
    Ref<Response> response = make<Response>();
    Variant context(make<ResponseOnlyContext>(response));
    Ref<Navigator> nav = make<Navigator>();
    // The start-of-page call is made by hand, as no server object creates this Navigator. Without
    // a Request the user and the current URL stay empty, and the call itself must not fail.
    nav->onStartPage(context);
    EXPECT_EQ(nav->user(), "");
    EXPECT_EQ(nav->currentUrl(), "");
    nav->setTree(tree_);
    // The visitor has no name here, which does not matter to a sitemap. The base has no slash at
    // its end, and the joined URLs must still have exactly one between host and path.
    nav->writeSitemap("http://www.example.org");
    EXPECT_NE(response->body().find("<loc>http://www.example.org/products/</loc>"), std::string::npos);
    response->clear();
    Variant from = Variant::omitted(), depth = Variant(0);
    nav->writeJson(from, depth);
    EXPECT_EQ(response->body(),
              "{\"id\":1,\"text\":\"Home\",\"href\":\"/\",\"target\":\"\",\"icon\":\"\",\"folder\":true,\"children\":[]}");
}

}  // namespace
}  // namespace qv
