// The tree cache: snapshots shared while unchanged (cacheStamp), made a
// tree's own by any change, a second tree of one page on its own, files
// changed in place read again, and memory bounded.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <time.h>

#include <functional>

#include "core/tree/tree.h"
#include "core/tree/tree_cache.h"
#include "platform/automation/page_scope.h"
#include "platform/cache_settings.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"

namespace qv {
namespace {

using qv::testing::writeFile;

// A back link and four items, numbered from 1: Site, Products, Widgets, Contact. The tests rely on
// these positions, and on Products being the item with an access entry (Staff).
constexpr const char* kFile =
    "-1;Home;/;_top;\r\n0;Site;/;;;site;;;;\r\n1;Products;/p;;;products;;YES;Staff,;\r\n2;Widgets;/w;;;;;;;\r\n"
    "1;Contact;/c;;;;;;;\r\n";

// Each item's level, text, link, shortcut, access list, number of attributes
// and whether a child is linked, and the back link: what a page could tell
// apart.
std::string outline(Tree& tree) {
    // Walks the flat list in order, so an item added, removed or loaded twice shows as a changed
    // line count. It needs a root with a back link, since both are dereferenced at the end.
    std::string out;
    const Ref<Items> items = tree.items();
    for (int32_t i = 1; i <= items->count(); ++i) {
        const Item& item = *items->at(size_t(i));
        out += std::to_string(item.level()) + " " + std::string(item.link()->text()) + " " + std::string(item.link()->href()) + " " +
               item.shortCut() + " [";
        for (const Ref<ACE>& ace : item.acl()->entries()) out += ace->trustee() + ",";
        out += "] " + std::to_string(item.attributes()->count()) + (item.child() ? " +" : "") + "\n";
    }
    const Link& back = *tree.rootItem()->backLink();
    return out + "back " + std::string(back.text()) + " " + std::string(back.href()) + "\n";
}

// Writes a file dated a minute back: the cache keeps only versions that
// are older than a step of the file system's clock.
void writeSettled(const std::string& path, const std::string& content) {
    // The write has to come first: writing sets the modification time to now and would undo the
    // dating below.
    writeFile(path, content);
    timespec when{};
    ::clock_gettime(CLOCK_REALTIME, &when);
    when.tv_sec -= 60;
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class TreeCacheTest : public ::testing::Test {
protected:
    // The cache is off by default, so it is switched on here, with room for 1,048,576 bytes,
    // before a test loads anything.
    void SetUp() override {
        installCacheSettings({.treeCacheBytes = size_t(1) << 20});
        writeSettled(path_, kFile);
    }
    // The cache and its settings outlive the fixture; without this, one test's snapshots and limit
    // would reach the next.
    void TearDown() override {
        TreeCache::instance().clear();
        installCacheSettings({});
    }
    // The call to items() makes the tree load now, so the caller can read a meaningful cacheStamp
    // at once.
    Ref<Tree> treeAt(const std::string& path) {
        Ref<Tree> tree = make<Tree>();
        tree->setDataSource("TEXT");
        tree->setPhysicalPath(path);
        tree->items();
        return tree;
    }
    // Runs `page` as one page: what it loads is lent to it until it ends.
    void inPage(const std::function<void()>& page) {
        // Trees local to the page function are gone when it returns, before the scope itself ends.
        PageScope scope;
        page();
    }
    qv::testing::TempFolder folder_{"qv-tree-cache"};
    std::string path_ = folder_.file("main.txt");
};

// Each round runs two pages. The first must get the shared stamp, makes one change and must then
// see stamp 0. The second loads the file again and must find it as it was, which shows that the
// change went to a private copy and not into the snapshot.
TEST_F(TreeCacheTest, UnchangedLoadsShareOneStampAndAnyChangeMakesTheTreeItsOwn) {
    const struct Change {
        const char* what;
        std::function<void(Tree&)> change;
        bool inItems = true;  // false: the tree's own settings and list
    } changes[] = {
        {"link text", [](Tree& t) { t.items()->at(2)->link()->setText("Changed"); }},
        {"back link", [](Tree& t) { t.rootItem()->backLink()->setHref("/elsewhere"); }},
        {"access entry", [](Tree& t) { t.items()->at(2)->acl()->entries()[0]->setTrustee("Someone"); }},
        {"access list", [](Tree& t) { t.items()->at(3)->acl()->add("Someone", "", 0, 0); }},
        {"attribute", [](Tree& t) { t.items()->at(1)->attributes()->add(Variant("v"), "name"); }},
        {"removed item", [](Tree& t) { t.items()->remove(Variant(2)); }},
        {"added item", [](Tree& t) { t.items()->add(make<Item>()); }},
        {"item level", [](Tree& t) { t.items()->at(4)->setLevel(3); }},
        {"child", [](Tree& t) { t.items()->at(4)->addChild(); }},
        {"new link", [](Tree& t) { t.items()->at(2)->setLink(make<Link>()); }},
        {"tree setting", [](Tree& t) { t.setName("Renamed"); }, false},
        {"tree's access list", [](Tree& t) { t.acl()->add("Someone", "", 0, 0); }, false},
        {"second load", [](Tree& t) {
             // With both arguments omitted the tree loads once more on top of what it holds, and
             // the outline has to show it.
             Variant from = Variant::omitted(), depth = Variant::omitted();
             t.loadItems(from, depth);
         }},
    };
    std::string pristine;
    uint64_t stamp = 0;
    inPage([&] {
        Ref<Tree> tree = treeAt(path_);
        pristine = outline(*tree);
        stamp = tree->cacheStamp();
    });
    // A stamp of 0 would mean the tree was not served from the cache, and the rounds below would
    // prove nothing.
    ASSERT_NE(stamp, 0u);
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        std::string changed;
        inPage([&] {
            Ref<Tree> tree = treeAt(path_);
            EXPECT_EQ(tree->cacheStamp(), stamp);
            c.change(*tree);
            EXPECT_EQ(tree->cacheStamp(), 0u);
            changed = outline(*tree);
        });
        // The outline does not cover the tree's name or its own access list, so for those two
        // changes the stamp alone is checked.
        if (c.inItems) {
            EXPECT_NE(changed, pristine);
        }
        inPage([&] {
            Ref<Tree> tree = treeAt(path_);
            EXPECT_EQ(outline(*tree), pristine);
            EXPECT_NE(tree->cacheStamp(), 0u);
            // The stamp is allowed to differ after a change, so each round hands the current one
            // to the next.
            stamp = tree->cacheStamp();
        });
    }
}

// One store, one entry: a file reached through a symbolic link or another
// spelling of its path shares the snapshot of its real path, and a save
// through any of them makes every spelling read the file again.
TEST_F(TreeCacheTest, EverySpellingOfAFileSharesOneEntry) {
    const std::string link = folder_.file("link.txt");
    ASSERT_EQ(::symlink(path_.c_str(), link.c_str()), 0);
    const std::string dotted = folder_.path() + "/./main.txt";
    uint64_t stamp = 0;
    inPage([&] { stamp = treeAt(path_)->cacheStamp(); });
    ASSERT_NE(stamp, 0u);
    for (const std::string& spelling : {link, dotted}) {
        SCOPED_TRACE(spelling);
        inPage([&] { EXPECT_EQ(treeAt(spelling)->cacheStamp(), stamp); });
    }
    EXPECT_EQ(TreeCache::instance().size(), 1u);
    inPage([&] {
        Ref<Tree> tree = treeAt(link);
        tree->items()->at(2)->link()->setText("Saved through the link");
        tree->saveItems();
    });
    writeSettled(path_, qv::testing::readFile(path_));
    inPage([&] {
        Ref<Tree> tree = treeAt(path_);
        EXPECT_NE(tree->cacheStamp(), stamp);
        EXPECT_EQ(tree->items()->at(2)->link()->text(), "Saved through the link");
    });
}

TEST_F(TreeCacheTest, ASecondTreeOfOnePageGetsItsOwnItems) {
    // Fills the cache, so that the next page starts with a snapshot ready to be lent.
    inPage([&] { treeAt(path_); });
    inPage([&] {
        Ref<Tree> first = treeAt(path_), second = treeAt(path_);
        EXPECT_NE(first->cacheStamp(), 0u);
        EXPECT_EQ(second->cacheStamp(), 0u);
        EXPECT_NE(first->items().get(), second->items().get());
        // The snapshot can be lent to one tree per page. Changing the second tree must leave the
        // first one's text and its stamp alone.
        second->items()->at(1)->link()->setText("Second's own");
        EXPECT_EQ(first->items()->at(1)->link()->text(), "Site");
        EXPECT_NE(first->cacheStamp(), 0u);
    });
}

// Covers both conditions: a load outside a page with the cache on, then a load in a page with the
// cache off. The final size shows that neither stored anything.
TEST_F(TreeCacheTest, OnlyPagesOfAProcessThatTurnedItOnUseTheCache) {
    Ref<Tree> outsideAPage = treeAt(path_);
    EXPECT_EQ(outsideAPage->cacheStamp(), 0u);
    installCacheSettings({});
    inPage([&] { EXPECT_EQ(treeAt(path_)->cacheStamp(), 0u); });
    EXPECT_EQ(TreeCache::instance().size(), 0u);
}

TEST_F(TreeCacheTest, AFileRewrittenInTheSameSecondWithTheSameSizeIsReadAgain) {
    struct stat st{};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    timespec when = st.st_mtim;
    // Moves further back from the date SetUp gave, to about 70 seconds ago, so both versions are
    // old enough to be cached.
    when.tv_sec -= 10;
    auto rewrite = [&](const std::string& content, long nanoseconds) {
        writeFile(path_, content);
        when.tv_nsec = nanoseconds;
        const timespec times[2] = {when, when};
        ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
    };
    // The two versions share the second and the size ("Products" and "Services" have 8 letters
    // each) and differ by 1000 nanoseconds, so a comparison in whole seconds would return the old
    // text.
    rewrite(kFile, 1000);
    inPage([&] { EXPECT_EQ(treeAt(path_)->items()->at(2)->link()->text(), "Products"); });
    std::string edited = kFile;
    edited.replace(edited.find("Products"), 8, "Services");
    rewrite(edited, 2000);
    inPage([&] { EXPECT_EQ(treeAt(path_)->items()->at(2)->link()->text(), "Services"); });
}

TEST_F(TreeCacheTest, AFileRewrittenWithinOneClockStepOfItsLoadIsReadAgain) {
    // Two writes within one step of the file system's clock leave the same
    // modification time: the second looks like the first version.
    writeFile(path_, kFile);
    struct stat st{};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    inPage([&] { EXPECT_EQ(treeAt(path_)->items()->at(2)->link()->text(), "Products"); });
    std::string edited = kFile;
    edited.replace(edited.find("Products"), 8, "Services");
    writeFile(path_, edited);
    // Puts the first version's time back on the second, so size and modification time are the same
    // for both.
    const timespec times[2] = {st.st_mtim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
    inPage([&] { EXPECT_EQ(treeAt(path_)->items()->at(2)->link()->text(), "Services"); });
}

TEST_F(TreeCacheTest, MemoryIsBoundedAndTheLeastRecentlyUsedGoFirst) {
    std::vector<std::string> paths;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        paths.push_back(folder_.file(name));
        writeSettled(paths.back(), kFile);
    }
    inPage([&] { treeAt(paths[0]); });
    // Nothing but a.txt has been loaded so far, so this is the cost of one snapshot. The three
    // files have the same content and equally long names.
    const size_t one = TreeCache::instance().bytes();
    ASSERT_GT(one, 0u);
    // Room for two snapshots but not three: if one took 4000 bytes, the limit would be 10000,
    // against 8000 for two and 12000 for three.
    installCacheSettings({.treeCacheBytes = 2 * one + one / 2});
    uint64_t first = 0;
    // Read after the limit changes, so the comparison at the end holds whatever that change does
    // to entries already kept.
    inPage([&] { first = treeAt(paths[0])->cacheStamp(); });
    inPage([&] { treeAt(paths[1]); });
    inPage([&] { treeAt(paths[0]); });  // now b is the least recently used
    inPage([&] { treeAt(paths[2]); });
    EXPECT_EQ(TreeCache::instance().size(), 2u);
    EXPECT_LE(TreeCache::instance().bytes(), 2 * one + one / 2);
    // The same stamp means a.txt was never dropped, so b.txt was the one that made room for c.txt.
    inPage([&] { EXPECT_EQ(treeAt(paths[0])->cacheStamp(), first); });
}

}  // namespace
}  // namespace qv
