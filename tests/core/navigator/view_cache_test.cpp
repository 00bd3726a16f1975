// The view cache: the index of a snapshot's links finds the same current
// item as the scan of the visible items, a view's key names all it depends
// on, and a Navigator on a cached tree lends each visitor their own kept
// view, which a page's change never reaches and a changed file replaces.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <functional>
#include <iterator>
#include <set>

#include "core/navigator/current_item.h"
#include "core/navigator/navigator.h"
#include "core/navigator/view_cache.h"
#include "core/register.h"
#include "core/tree/tree_cache.h"
#include "platform/automation/component_registry.h"
#include "platform/cache_settings.h"
#include "platform/directory/file_directory.h"
#include "platform/page/scripting_context.h"
#include "tests/support/file_helpers.h"
#include "tests/support/scoped_services.h"
#include "tests/support/temp_folder.h"

namespace qv {
namespace {

using testing::writeFile;

constexpr const char* kDirectory =
    "[WinNT://CORP]\nClass=Domain\n[WinNT://CORP/alice]\nClass=User\n[WinNT://CORP/bob]\nClass=User\n"
    "[WinNT://CORP/admin]\nClass=User\n[WinNT://CORP/Staff]\nClass=Group\nMembers=WinNT://CORP/alice\n"
    "[WinNT://CORP/Admins]\nClass=Group\nMembers=WinNT://CORP/admin\n";

// Links of every kind the current item's rule tells apart: equal paths with
// and without queries, relative links and a bare query (which depend on the
// page), hosts of this site and others, schemes that never match, escapes
// and dot segments, and restricted folders.
constexpr const char* kLinks =
    "-1;Site;/;_top;\n0;Home;/;;;;;;\n1;A;/a/;;;;;YES;\n2;A index;/a/index.asp;;;;;;\n"
    "2;A x;/a/page.asp?x=1;;;;;;\n2;A xy;/a/page.asp?y=2&x=1;;;;;;\n2;A plain;/a/page.asp;;;;;;\n"
    "2;Relative;b/c.asp;;;;;;\n2;Same folder;c.asp;;;;;;\n2;Absolute;/a/c.asp;;;;;;\n2;Up;../a/page.asp?x=1;;;;;;\n2;Bare query;?x=1;;;;;;\n"
    "1;Host;http://WWW.example.org:80/a/page.asp;;;;;;\n1;Net path;//www.example.org/d/;;;;;;\n"
    "1;Https;https://www.example.org/d/e.asp?q=%7e;;;;;;\n1;Other host;http://other.example/a/page.asp;;;;;;\n"
    "1;No host;http:page.asp;;;;;;\n1;Staff;/staff/;;;;;YES;Staff\n2;Staff x;/a/page.asp?x=1;;;;;;\n"
    "2;Escaped;/st%61ff/./x/../h%c3%a9.asp;;;;;;\n2;Admins only;/staff/admin/;;;;;YES;Admins,staff\n"
    "3;Deep;/staff/admin/deep.asp;;;;;;\n1;Dots;/d/./e.asp;;;;;;\n1;Twice;/d/;;;;;;\n1;Hash;#top;;;;;;\n"
    "1;Script;javascript:go();;;;;;\n1;Mail;mailto:a@example.org;;;;;;\n1;Empty;;;;;;;\n";

// Writes a file dated a minute back (`age` seconds more): the tree cache
// keeps only versions older than a step of the file system's clock.
void writeSettled(const std::string& path, const std::string& content, int age = 0) {
    writeFile(path, content);
    timespec when{};
    ::clock_gettime(CLOCK_REALTIME, &when);
    when.tv_sec -= 60 + age;
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

Ref<Tree> textTree(const std::string& path) {
    Ref<Tree> tree = make<Tree>();
    tree->setDataSource("TEXT");
    tree->setDomain("CORP");
    tree->setPhysicalPath(path);
    return tree;
}

// Each item's ID, ParentID, level, text and link: what tells two views apart.
std::string outline(Tree& tree) {
    std::string out;
    const Ref<Items> items = tree.items();
    for (int32_t i = 1; i <= items->count(); ++i) {
        const Item& item = *items->at(size_t(i));
        out += std::to_string(item.id()) + "<" + std::to_string(item.parentId()) + " " +
               std::to_string(item.level()) + " " + std::string(item.link()->text()) + " " + std::string(item.link()->href()) + "\n";
    }
    return out;
}

class ViewCacheTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static const bool registered = [] {
            registerCoreComponents(ComponentRegistry::instance());
            return true;
        }();
        (void)registered;
    }
    void SetUp() override {
        services_.useDirectory(std::shared_ptr<const Directory>(FileDirectory::parse(kDirectory, "test")));
        writeSettled(path_, kLinks);
    }
    void TearDown() override {
        TreeCache::instance().clear();
        ViewCache::instance().clear();
        installCacheSettings({});
        services_.useDirectory(nullptr);
    }

    struct Seen {
        std::string outline;
        uint64_t stamp;
    };
    // One page for `user` at `url`: the outline and stamp of its view
    // (only the current item's branch when `branch`); `change` then runs on
    // the view before the page ends.
    Seen page(const std::string& user, const std::string& url = "/a/page.asp", bool branch = false,
              const std::function<void(Tree&)>& change = {}) {
        Ref<ScriptingContext> ctx = make<ScriptingContext>("/tmp", url);
        Seen seen;
        {
            ctx->request()->setServerVariable("LOGON_USER", user);
            ctx->request()->setServerVariable("HTTP_HOST", "www.example.org");
            ctx->request()->setServerVariable("SCRIPT_NAME", url);
            Ref<Navigator> nav = refCast<Navigator>(ctx->server()->createObject("Quorvel.Navigator"));
            nav->setTree(textTree(path_));
            Variant start = Variant::omitted(), depth = Variant::omitted(), onlyBranch(branch);
            Ref<Tree> view = nav->view(start, depth, onlyBranch);
            seen = {outline(*view), view->cacheStamp()};
            if (change) change(*view);
        }
        ctx->endPage();
        return seen;
    }

    qv::testing::ScopedServices services_;
    qv::testing::TempFolder folder_{"qv-view-cache"};
    std::string path_ = folder_.file("links.txt");
};

TEST_F(ViewCacheTest, TheLinkIndexFindsWhatTheScanFinds) {
    Ref<Tree> tree = textTree(path_);
    const Ref<Items> items = tree->items();
    std::vector<const Item*> all;
    for (int32_t i = 1; i <= items->count(); ++i) all.push_back(items->at(size_t(i)).get());
    const LinkIndex index(all);
    const std::vector<std::vector<std::string>> authorities = {
        {}, {"www.example.org"}, {"127.0.0.1:8080", "WWW.EXAMPLE.ORG:80"}};
    const char* pages[] = {"/",
                           "",
                           "/a/",
                           "/a",
                           "/a/default.htm",
                           "/a/page.asp",
                           "/a/page.asp?x=1",
                           "/a/page.asp?x=1&y=2",
                           "/a/page.asp?y=2&x=1&z=3",
                           "/a/page.asp?z=3",
                           "/a/page.asp?x=1+",
                           "/a/other.asp?x=1",
                           "/a/b/c.asp",
                           "/a/c.asp",
                           "/a/b/c.asp?x=1",
                           "/b/c.asp",
                           "a/page.asp",
                           "/d/e.asp",
                           "/d/e.asp?q=~",
                           "/d/x/y.asp",
                           "/staff/h%C3%A9.asp",
                           "/staff/admin/deep.asp",
                           "/staff/admin/other.asp",
                           "/STAFF/",
                           "http://www.example.org/a/page.asp?x=1",
                           "https://www.example.org:443/d/e.asp",
                           "http://other.example/a/page.asp",
                           "//127.0.0.1:8080/a/",
                           "/nowhere/deep/page.asp"};
    int found = 0, asked = 0;
    for (const char* user : {"", "alice", "admin", "bob"}) {
        Visibility visibility(user, "CORP");
        const VisibleTree visible = VisibleTree::build(tree->rootItem(), visibility, all.size());
        std::unordered_map<const Item*, int32_t> nodeOf;
        for (size_t i = 0; i < visible.nodes().size(); ++i) nodeOf.emplace(visible.nodes()[i].item.get(), int32_t(i));
        for (const std::vector<std::string>& site : authorities)
            for (const char* url : pages) {
                SCOPED_TRACE(std::string(user) + " " + url + " on " + (site.empty() ? "" : site[0]));
                const CurrentItemFinder finder(url, site);
                const int32_t scanned = finder.find(visible);
                EXPECT_EQ(finder.find(index, nodeOf), scanned);
                found += scanned >= 0 ? 1 : 0;
                ++asked;
            }
    }
    // Most pages have a current item: the table tries the rule, not only misses.
    EXPECT_GT(found, asked * 3 / 4);
}

TEST_F(ViewCacheTest, KeysNameTheVisitorsAdmittingEntriesTheSliceAndTheCurrentItemWhereItCounts) {
    const std::vector<std::string> trustees = {"Staff", "Admins"};
    struct Visitor {
        const char* user;
        const char* key;
    } visitors[] = {{"", "\0"}, {"bob", "\0"}, {"nobody", "\0"}, {"alice", "\1"}, {"CORP\\admin", "\2"}};
    for (const Visitor& v : visitors) {
        SCOPED_TRACE(v.user);
        Visibility visibility(v.user, "CORP");
        EXPECT_EQ(visitorKey(trustees, visibility), std::string(v.key, 1));
    }
    const ViewSlice whole, top{.maxDepth = 1}, branch{.activeBranchOnly = true}, below{.startLevel = 1};
    struct Pair {
        std::string visitorA;
        ViewSlice a;
        int32_t currentA;
        std::string visitorB;
        ViewSlice b;
        int32_t currentB;
        bool same;
    } pairs[] = {
        {"\1", whole, 3, "\1", whole, 7, true},  // the whole tree does not depend on the current item
        {"\1", top, 3, "\1", top, -1, true},
        {"\1", whole, 3, "\2", whole, 3, false},
        {std::string(1, '\0'), whole, -1, "", whole, -1, false},  // another number of trustees
        {"\1", whole, 3, "\1", top, 3, false},
        {"\1", branch, 3, "\1", branch, 7, false},
        {"\1", branch, 3, "\1", branch, 3, true},
        {"\1", below, 3, "\1", below, -1, false},
        {"\1", below, 3, "\1", branch, 3, false},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(std::to_string(&p - pairs));
        EXPECT_EQ(viewKey(p.visitorA, p.a, p.currentA) == viewKey(p.visitorB, p.b, p.currentB), p.same);
    }
}

TEST_F(ViewCacheTest, EachVisitorIsLentTheirOwnKeptView) {
    const struct Visit {
        const char* user;
        const char* url;
        bool branch;
    } visits[] = {{"", "/a/page.asp", false},          {"bob", "/a/page.asp", false},
                  {"alice", "/a/page.asp", false},     {"admin", "/a/page.asp", false},
                  {"alice", "/a/page.asp", true},      {"alice", "/staff/admin/deep.asp", true},
                  {"admin", "/staff/admin/deep.asp", true}};
    // What each visit sees with the caches off.
    std::vector<std::string> expected;
    for (const Visit& v : visits) expected.push_back(page(v.user, v.url, v.branch).outline);
    installCacheSettings({.treeCacheBytes = size_t(1) << 22});
    std::vector<uint64_t> stamps;
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < std::size(visits); ++i) {
            const Visit& v = visits[i];
            SCOPED_TRACE(std::string(v.user) + " " + v.url + (v.branch ? " branch" : "") + " round " +
                         std::to_string(round));
            const Seen seen = page(v.user, v.url, v.branch);
            EXPECT_EQ(seen.outline, expected[i]);
            EXPECT_NE(seen.stamp, 0u);
            if (round == 0)
                stamps.push_back(seen.stamp);
            else
                EXPECT_EQ(seen.stamp, stamps[i]);  // the kept view, lent again
        }
    // Anonymous and bob are admitted by the same entries (none); every other
    // visit sees other items.
    EXPECT_EQ(stamps[0], stamps[1]);
    EXPECT_NE(expected[1], expected[2]);
    EXPECT_NE(expected[2], expected[3]);
    EXPECT_NE(expected[4], expected[5]);
    EXPECT_EQ(std::set<uint64_t>(stamps.begin() + 1, stamps.end()).size(), std::size(visits) - 1);
    // A new directory (as a reload installs) where alice left Staff: her
    // next page is lent what bob sees.
    std::string moved = kDirectory;
    moved.replace(moved.find("Members=WinNT://CORP/alice"), 26, "Members=WinNT://CORP/admin");
    services_.useDirectory(std::shared_ptr<const Directory>(FileDirectory::parse(moved, "test")));
    EXPECT_EQ(page("alice").outline, expected[1]);
}

TEST_F(ViewCacheTest, APagesChangeToItsViewStaysItsOwnAndAChangedFileGivesNewViews) {
    installCacheSettings({.treeCacheBytes = size_t(1) << 22});
    const Seen first = page("alice");
    const struct Change {
        const char* name;
        std::function<void(Tree&)> change;
    } changes[] = {
        {"text", [](Tree& view) { view.items()->at(2)->link()->setText("Changed"); }},
        {"remove", [](Tree& view) { view.items()->removeAt(2); }},
        {"child", [](Tree& view) { view.rootItem()->addChild()->link()->setText("Child"); }},
    };
    uint64_t kept = first.stamp;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(page("alice", "/a/page.asp", false, c.change).stamp, kept);
        // The changed view was the page's own: the next page is lent a new one.
        const Seen next = page("alice");
        EXPECT_EQ(next.outline, first.outline);
        EXPECT_NE(next.stamp, 0u);
        kept = next.stamp;
    }
    std::string edited = kLinks;
    edited.replace(edited.find("A plain"), 7, "A Plain");
    writeSettled(path_, edited, 1);
    const Seen changed = page("alice");
    EXPECT_NE(changed.stamp, first.stamp);
    std::string expected = first.outline;
    expected.replace(expected.find("A plain"), 7, "A Plain");
    EXPECT_EQ(changed.outline, expected);
}

}  // namespace
}  // namespace qv
