/*
 * Writes small text files, loads them into a Tree and compares the result with an expected
 * outline. In these files a line's first field is its level and the next its text; an item's ID is
 * its position, a leading back link not counted. In the outlines -2 stands for no parent, child or
 * sibling. Most tests use the fixture's temporary folder and call loadItems directly, while some
 * reach the loader through rootItem or the dispatched properties. The failure cases also check
 * what the tree still holds after the error. Two closing tests count live objects after the trees
 * are gone and feed the reader random files.
 */
#include <gtest/gtest.h>
#include <utime.h>

#include "core/core_errors.h"
#include "platform/file/posix_file_system.h"
#include "text_store_support.h"

namespace qv {
namespace {

using namespace qv::testing;

// Each test gets its own folder. The member path is initialized from dir, so dir must stay
// declared before it.
class TextLoader : public ::testing::Test {
protected:
    // Only writes the file and points a tree at it; nothing is loaded until the test asks, which
    // lets tests choose the start item, the depth or the lazy route.
    Ref<Tree> example() {
        writeFile(path, kExampleFile);
        return treeAt(path);
    }
    TempDir dir;
    std::string path = dir.file("tree.txt");
};

TEST_F(TextLoader, LoadsTheWholeExample) {
    Ref<Tree> tree = example();
    loadItems(*tree);
    // The back link takes no ID: numbering starts with the root, and the back link's text, address
    // and target are read from the root below.
    EXPECT_EQ(shape(*tree),
              "1 Site map parent=-2 child=2 sibling=-2\n"
              "2 Products parent=1 child=3 sibling=4\n"
              "3 Widgets parent=2 child=-2 sibling=-2\n"
              "4 Contact parent=1 child=-2 sibling=-2\n");
    const Ref<Item>& root = tree->root();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->link()->text(), "Site map");
    EXPECT_EQ(root->backLink()->text(), "Home");
    EXPECT_EQ(root->backLink()->href(), "/default.htm");
    EXPECT_EQ(root->backLink()->target(), "_top");
    EXPECT_FALSE(root->parent());
    EXPECT_FALSE(root->hasParent());
    const Ref<Items>& items = tree->loadedItems();
    Ref<Item> products = items->at(2), widgets = items->at(3), contact = items->at(4);
    EXPECT_EQ(root->child(), products);
    EXPECT_EQ(products->sibling(), contact);
    EXPECT_EQ(products->child(), widgets);
    EXPECT_EQ(contact->parent(), root);
    EXPECT_TRUE(products->likeAFolder());
    EXPECT_EQ(products->shortCut(), "products");
    EXPECT_FALSE(contact->hasSibling());
    EXPECT_TRUE(tree->loaded());
    // A load also records the file's modification time on the tree.
    EXPECT_EQ(tree->storedModificationTime(), posixFileSystem()->modificationTime(path));
}

TEST_F(TextLoader, FromASecondItem) {
    Ref<Tree> tree = example();
    // The start item becomes the root and the walk covers its branch alone. Contact, on the same
    // level as Products, ends it, so Products has no sibling here although the full load gives it
    // 4.
    loadItems(*tree, Variant(int32_t(2)));
    EXPECT_EQ(shape(*tree),
              "2 Products parent=1 child=3 sibling=-2\n"
              "3 Widgets parent=2 child=-2 sibling=-2\n");
    const Ref<Item>& products = tree->root();
    EXPECT_EQ(products->id(), 2);
    // The parent lies outside the loaded items, yet it is there with its own ID, its text and a
    // child ID pointing back at the start item.
    ASSERT_TRUE(products->parent());
    EXPECT_EQ(products->parent()->link()->text(), "Site map");
    EXPECT_EQ(products->parent()->id(), 1);
    EXPECT_EQ(products->parent()->childId(), 2);
    EXPECT_EQ(products->backLink()->text(), "");
    EXPECT_TRUE(tree->loaded());
}

TEST_F(TextLoader, OneLevelDeep) {
    Ref<Tree> tree = example();
    // The second argument limits the depth below the start item: level 2 Widgets is left out.
    loadItems(*tree, Variant(int32_t(1)), Variant(int32_t(1)));
    EXPECT_EQ(shape(*tree),
              "1 Site map parent=-2 child=2 sibling=-2\n"
              "2 Products parent=1 child=3 sibling=4\n"
              "4 Contact parent=1 child=-2 sibling=-2\n");
    const Ref<Item>& products = tree->loadedItems()->at(2);
    // A child cut off by the depth limit still leaves its ID on the parent, so hasChild is true
    // while isChildLoaded tells that there is no item behind it.
    EXPECT_TRUE(products->hasChild());
    EXPECT_FALSE(products->isChildLoaded());
}

TEST_F(TextLoader, ArgumentsDefaultsAndLimits) {
    const std::string file =
        "0;R\r\n1;A\r\n2;B\r\n3;C\r\n2;D\r\n1;E\r\n";
    // The depth counts from the start item: starting at 2 (level 1) with depth 1 keeps B and D on
    // level 2, drops C on level 3 and stops at E on level 1. A depth of -1 sets no limit, start -5
    // loads from item 1, and numeric text works as a number. With depth 0 the root stands alone,
    // but its child ID is 6, the position of E, not 2. A start beyond the six lines gives an empty
    // tree that counts as loaded.
    struct Case {
        Variant from, maxLevel;
        std::string shape;
    } cases[] = {
        {Variant(int32_t(-5)), Variant(int32_t(-1)),
         "1 R parent=-2 child=2 sibling=-2\n2 A parent=1 child=3 sibling=6\n3 B parent=2 child=4 sibling=5\n"
         "4 C parent=3 child=-2 sibling=-2\n5 D parent=2 child=-2 sibling=-2\n6 E parent=1 child=-2 sibling=-2\n"},
        {Variant("1"), Variant("0"), "1 R parent=-2 child=6 sibling=-2\n"},
        {Variant(int32_t(3)), Variant(int32_t(0)), "3 B parent=2 child=4 sibling=-2\n"},
        {Variant(int32_t(2)), Variant(int32_t(1)),
         "2 A parent=1 child=3 sibling=-2\n3 B parent=2 child=4 sibling=5\n5 D parent=2 child=-2 sibling=-2\n"},
        {Variant(int32_t(7)), Variant::omitted(), ""},
        {Variant(int32_t(100)), Variant::omitted(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.toText() + "/" + (c.maxLevel.isOmitted() ? "omitted" : c.maxLevel.toText()));
        writeFile(path, file);
        Ref<Tree> tree = treeAt(path);
        loadItems(*tree, c.from, c.maxLevel);
        EXPECT_EQ(shape(*tree), c.shape);
        EXPECT_TRUE(tree->loaded());
    }
}

TEST_F(TextLoader, WhereTheWalkEnds) {
    // The walk remembers the last item met at each depth, and climbing back does not forget deeper
    // ones. In the skipped depth case E on level 2 follows C, yet becomes the sibling of B and a
    // child of A, because B was the last item at that depth. After a jump, as from level 0 to 2,
    // the item hangs under the item before it. The root's own level is read leniently: "x" and
    // 2147483648 both work as 0 there.
    struct Case {
        const char* name;
        std::string file;
        std::string shape;
    } cases[] = {
        {"blank line ends it", "0;R\r\n1;A\r\n   \r\n1;B\r\n", "1 R parent=-2 child=2 sibling=-2\n2 A parent=1 child=-2 sibling=-2\n"},
        {"empty line ends it", "0;R\r\n\r\n1;B\r\n", "1 R parent=-2 child=-2 sibling=-2\n"},
        {"second root ends it", "0;R\r\n1;A\r\n0;S\r\n1;B\r\n", "1 R parent=-2 child=2 sibling=-2\n2 A parent=1 child=-2 sibling=-2\n"},
        {"back link later ends it", "0;R\r\n-1;H;;;\r\n1;B\r\n", "1 R parent=-2 child=-2 sibling=-2\n"},
        {"lone LF and no final break", "0;R\n1;A\r\n1;B", "1 R parent=-2 child=2 sibling=-2\n2 A parent=1 child=-2 sibling=3\n3 B parent=1 child=-2 sibling=-2\n"},
        {"jump of two levels", "0;R\r\n2;A\r\n2;B\r\n",
         "1 R parent=-2 child=2 sibling=-2\n2 A parent=1 child=-2 sibling=3\n3 B parent=1 child=-2 sibling=-2\n"},
        {"sibling at a skipped depth in an earlier branch", "0;R\r\n1;A\r\n2;B\r\n1;C\r\n3;D\r\n2;E\r\n",
         "1 R parent=-2 child=2 sibling=-2\n2 A parent=1 child=3 sibling=4\n3 B parent=2 child=-2 sibling=6\n"
         "4 C parent=1 child=5 sibling=-2\n5 D parent=4 child=-2 sibling=-2\n6 E parent=2 child=-2 sibling=-2\n"},
        {"lone CR stays in the line", "0;R\r\r\n1;A\r\n", "1 R\r parent=-2 child=2 sibling=-2\n2 A parent=1 child=-2 sibling=-2\n"},
        {"truncated last line", "0;R\r\n1;Produ", "1 R parent=-2 child=2 sibling=-2\n2 Produ parent=1 child=-2 sibling=-2\n"},
        {"root level not a number", "x;R\r\n1;A\r\n", "1 R parent=-2 child=2 sibling=-2\n2 A parent=1 child=-2 sibling=-2\n"},
        {"root level of 2^31", "2147483648;R\r\n1;A\r\n", "1 R parent=-2 child=2 sibling=-2\n2 A parent=1 child=-2 sibling=-2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.file);
        Ref<Tree> tree = treeAt(path);
        loadItems(*tree);
        EXPECT_EQ(shape(*tree), c.shape);
    }
}

TEST_F(TextLoader, FailuresRaise1100AndKeepWhatWasAdded) {
    const std::string kSubscript = "Subscript out of range";
    // The same flaws that are tolerated on the root line raise an error further down: "zz" is a
    // type mismatch and 2147483648 an overflow. Levels below the root must lie within 0 to 100.
    // Blank lines end a walk that has begun, but are errors while the reader is still looking for
    // its start. Start 0 is not treated like a negative start and fails. The binary case passes
    // its length, 13, because the text holds zero bytes that would otherwise cut it short.
    struct Case {
        const char* name;
        std::string file;
        Variant from;
        std::string cause;
        int32_t itemsLeft;
    } cases[] = {
        {"empty file", "", Variant::omitted(), "Input past end of file", 0},
        {"back link only", "-1;Home;/;_top;\r\n", Variant::omitted(), "Input past end of file", 0},
        {"first line empty", "\r\n0;R\r\n", Variant::omitted(), "Invalid procedure call or argument: no entry under the key 'QVLEVEL'", 0},
        {"level not a number in the walk", "0;R\r\n1;A\r\nzz;B\r\n", Variant::omitted(), "Type mismatch", 2},
        {"level of 2^31 in the walk", "0;R\r\n2147483648;B\r\n", Variant::omitted(), "Overflow", 1},
        {"level above 100", "5;R\r\n101;A\r\n", Variant::omitted(), kSubscript, 1},
        {"level below 0", "-2;R\r\n-1;A\r\n", Variant::omitted(), kSubscript, 1},
        {"climbs to an empty depth", "0;R\r\n2;A\r\n1;B\r\n", Variant::omitted(), "Object variable not set", 2},
        {"start position not a number", "0;R\r\n", Variant("two"), "Type mismatch", 0},
        {"start position 0", "1;R\r\n2;A\r\n", Variant(int32_t(0)), "Object variable not set", 0},
        {"start position 0 at level 0", "0;R\r\n1;A\r\n", Variant(int32_t(0)), kSubscript, 0},
        {"start at another root", "0;R\r\n1;A\r\n0;S\r\n", Variant(int32_t(3)), kSubscript, 0},
        {"blank line before the start", "0;R\r\n \r\n1;A\r\n", Variant(int32_t(3)), "Type mismatch", 0},
        {"empty line before the start", "0;R\r\n\r\n1;A\r\n", Variant(int32_t(3)),
         "Invalid procedure call or argument: no entry under the key 'QVLEVEL'", 0},
        {"back link last before the start", "0;R\r\n-1;H;;;\r\n", Variant(int32_t(3)), "Input past end of file", 0},
        {"binary bytes", std::string("\x01\xfe\0\x7f;\0;\r\n\xff\xff\r\n", 13), Variant::omitted(), "Type mismatch", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.file);
        Ref<Tree> tree = treeAt(path);
        Variant from = c.from, maxLevel = Variant::omitted();
        Error e = errorOf([&] { tree->loadItems(from, maxLevel); });
        // The low half of the code is the number in the message: 0x044C is 1100.
        EXPECT_EQ(e.code(), 0x8004044Cu);
        EXPECT_EQ(e.source(), "Quorvel.Tree");
        EXPECT_EQ(e.description(), " : unable to load '" + path + "' (Error 1100) " + c.cause);
        // Nothing is rolled back: items added before the bad line stay in the collection, while
        // loaded() remains false.
        EXPECT_EQ(tree->loadedItems()->count(), c.itemsLeft);
        EXPECT_FALSE(tree->loaded());
    }
}

TEST_F(TextLoader, MissingFileIsCreatedWithOneItem) {
    Ref<Tree> tree = treeAt(path);
    // The separator is set before the load because the created file is written with it.
    tree->setTextSeparator("|");
    loadItems(*tree);
    EXPECT_EQ(readFile(path), "0|Root Title\r\n");
    ASSERT_TRUE(tree->root());
    EXPECT_EQ(tree->root()->id(), 1);
    EXPECT_EQ(tree->root()->level(), 0);
    EXPECT_EQ(tree->root()->link()->text(), "Root Title");
    EXPECT_EQ(tree->loadedItems()->count(), 1);
}

TEST_F(TextLoader, PathErrors) {
    // A path of spaces counts as empty and raises 1110. The check below makes sure that no file of
    // that name was created on the way.
    Ref<Tree> tree = treeAt("   ");
    Error e = errorOf([&] { loadItems(*tree); });
    EXPECT_EQ(e.code(), 0x80040456u);
    EXPECT_EQ(e.description(), " : The Physical path property is empty (Error 1110) ");
    EXPECT_FALSE(posixFileSystem()->exists("   "));

    // A missing file is normally created, so these two paths are ones where that cannot work: one
    // lies in a folder that does not exist, the other is itself a folder.
    struct Case {
        std::string path, cause;
    } cases[] = {
        {dir.file("no/such/folder.txt"), "File not found: '" + dir.file("no/such/folder.txt") + "' (No such file or directory)"},
        {dir.path(), "Path/File access error: '" + dir.path() + "' (Is a directory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Ref<Tree> t = treeAt(c.path);
        Error err = errorOf([&] { loadItems(*t); });
        EXPECT_EQ(err.code(), 0x80040457u);
        EXPECT_EQ(err.description(), " : Invalid Physical path (Error 1111) " + c.cause);
    }
}

TEST_F(TextLoader, LongAndHostileLinesLoad) {
    std::string longText(3000000, 'x');
    std::string millionSeparators(1000000, ';');
    // The second line is level 1 followed by a million empty fields; the surplus fields must not
    // disturb the level or the item count.
    writeFile(path, "0;" + longText + ";\r\n1" + millionSeparators + "\r\n");
    Ref<Tree> tree = treeAt(path);
    loadItems(*tree);
    ASSERT_EQ(tree->loadedItems()->count(), 2);
    EXPECT_EQ(tree->root()->link()->text().size(), longText.size());
    EXPECT_EQ(tree->loadedItems()->at(2)->level(), 1);
}

TEST_F(TextLoader, DeepAndFarLevelsNeedNoDeepTables) {
    // A root far below zero with a huge depth limit: depths of about 2^31
    // are met without reserving a table for them.
    writeFile(path, "-2147483000;R\r\n5;A\r\n5;B\r\n");
    Ref<Tree> tree = treeAt(path);
    // The depth of A is 5 + 2147483000 = 2147483005, just under the limit of 2147483647, so both
    // items are loaded. Their own level, 5, is within the allowed range; only the distance from
    // the root is huge.
    loadItems(*tree, Variant(int32_t(1)), Variant(int32_t(2147483647)));
    EXPECT_EQ(shape(*tree),
              "1 R parent=-2 child=2 sibling=-2\n2 A parent=1 child=-2 sibling=3\n3 B parent=1 child=-2 sibling=-2\n");
}

TEST_F(TextLoader, LoadingTwiceAppends) {
    Ref<Tree> tree = example();
    loadItems(*tree);
    // Holds its own Ref, so the first root can still be compared after the second load has put
    // another in its place.
    Ref<Item> firstRoot = tree->root();
    loadItems(*tree);
    EXPECT_EQ(tree->loadedItems()->count(), 8);
    EXPECT_NE(tree->root(), firstRoot);
    // at() goes by position in the collection, not by ID: the second copy starts at 5 although its
    // root has ID 1 again.
    EXPECT_EQ(tree->loadedItems()->at(5), tree->root());
}

// Behaviours of the tree that show only with a real reader.
TEST_F(TextLoader, RootItemLoadsOnceWhenTheLoadSucceeds) {
    // The first rootItem() loads the file; later reads, through items() or by name as well, must
    // find the tree loaded and not append another four items.
    Ref<Tree> tree = example();
    Ref<Item> root = tree->rootItem();
    EXPECT_EQ(tree->rootItem(), root);
    EXPECT_EQ(tree->items()->count(), 4);
    std::vector<Variant> none;
    EXPECT_EQ(refCast<Items>(tree->invoke("Items", MemberKind::Get, none).toObject())->count(), 4);
}

TEST_F(TextLoader, RootItemRaisesTheLoadErrorOnEveryRead) {
    writeFile(path, "");
    Ref<Tree> tree = treeAt(path);
    // A failed load leaves the tree unloaded, so the second read tries again and raises the same
    // error instead of returning an empty root.
    for (int read = 0; read < 2; ++read) {
        std::vector<Variant> none;
        Error e = errorOf([&] { tree->invoke("RootItem", MemberKind::Get, none); });
        EXPECT_EQ(e.code(), 0x8004044Cu);
        EXPECT_EQ(e.description(), " : unable to load '" + path + "' (Error 1100) Input past end of file");
        EXPECT_FALSE(tree->loaded());
    }
    // Once the file can be loaded the next read loads it.
    writeFile(path, "0;R\r\n");
    EXPECT_EQ(tree->rootItem()->link()->text(), "R");
}

// An explicit loadItems does not look at whether the tree is already loaded. Positions i and i + 4
// then share an ID but are different objects.
TEST_F(TextLoader, LoadItemsAfterRootItemAppendsASecondCopy) {
    Ref<Tree> tree = example();
    tree->rootItem();
    loadItems(*tree);
    const Ref<Items>& items = tree->loadedItems();
    ASSERT_EQ(items->count(), 8);
    for (int32_t i = 1; i <= 4; ++i) {
        EXPECT_EQ(items->at(i)->id(), items->at(i + 4)->id());
        EXPECT_NE(items->at(i), items->at(i + 4));
    }
}

TEST_F(TextLoader, DateLastModifiedReadsTheFileForText) {
    writeFile(path, kExampleFile);
    struct utimbuf times{1000000000, 1000000000};  // 2001-09-09 01:46:40 UTC
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
    Ref<Tree> tree = treeAt(path);
    // Until the data source is set to TEXT the date stays empty, even though the path already
    // names a file.
    EXPECT_EQ(tree->dateLastModified(), Date{});
    tree->setDataSource("TEXT");
    EXPECT_EQ(tree->dateLastModified(), dateFromUnixTime(1000000000));
    EXPECT_EQ(tree->storedModificationTime(), dateFromUnixTime(1000000000));
    // Unlike a load, reading the date does not create the missing file; it raises 1111.
    tree->setPhysicalPath(dir.file("missing.txt"));
    Error e = errorOf([&] { tree->dateLastModified(); });
    EXPECT_EQ(e.code(), 0x80040457u);
    EXPECT_EQ(e.description(), " : Invalid Physical path (Error 1111) File not found: '" + dir.file("missing.txt") +
                                   "' (No such file or directory)");
}

TEST_F(TextLoader, OtherDataSourcesDoNotReachTheTextFile) {
    Ref<Tree> tree = example();
    // The name is matched by case: "text" is not "TEXT", so the root is null and no error is
    // raised.
    tree->setDataSource("text");
    EXPECT_FALSE(tree->rootItem());
    EXPECT_EQ(tree->loadedItems()->count(), 0);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

using namespace qv::testing;

TEST(TextStoreRelease, LoadedTreesFreeEveryObjectAlsoAfterFailures) {
    TempDir dir;
    const std::string path = dir.file("tree.txt");
    writeFile(path, kExampleFile);
    const std::string startsAtLevelOne = dir.file("one.txt");
    writeFile(startsAtLevelOne, "1;R\r\n2;A\r\n");
    // Counted before any tree exists; the inner block then releases every tree before the count is
    // compared. Items refer to parents, children and siblings, so a cycle of owning references
    // would show up as a higher count.
    const int64_t before = Object::liveCount();
    {
        Ref<Tree> tree = treeAt(path);
        loadItems(*tree);
        // Adds the case of a parent that is not in the collection, which must be freed too.
        loadItems(*tree, Variant(int32_t(2)));
        loadShortCut(*tree, "contact");
        loadShortCut(*tree, "");
        Ref<Tree> failed = treeAt(startsAtLevelOne);
        errorOf([&] { loadItems(*failed, Variant(int32_t(0))); });
        EXPECT_TRUE(failed->root());  // the start item stays RootItem
        EXPECT_TRUE(failed->root()->parent());
    }
    EXPECT_EQ(Object::liveCount(), before);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

using namespace qv::testing;

// Files made of the characters that steer the walk, in random order: each
// loads or raises the reader's own error, and a loaded tree saves.
TEST(TextStoreRobustness, RandomFilesLoadOrFailCleanly) {
    TempDir dir;
    const std::string path = dir.file("tree.txt");
    // The explicit length keeps the zero byte inside the literal and takes in its closing one.
    // Characters are drawn singly, so repeating one makes it likelier: ';' has 5 of the 36 places.
    const std::string alphabet = std::string("0123456789;;;;--\r\n\n  x\0\xff", 25) + "2147483648;";
    // The fixed seed and the wrapping 32-bit arithmetic give the same 400 files on every run, so a
    // failure can be repeated.
    uint32_t state = 12345;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int round = 0; round < 400; ++round) {
        std::string content;
        const size_t length = next() % 200;
        for (size_t i = 0; i < length; ++i) content += alphabet[next() % alphabet.size()];
        SCOPED_TRACE(::testing::PrintToString(content));
        writeFile(path, content);
        Ref<Tree> tree = treeAt(path);
        // Starts run from 0 to 4 and depths from -1 to 2, which takes in the failing start 0,
        // starts past the end of short files and the unlimited depth.
        Variant from(int32_t(next() % 5)), maxLevel(int32_t(next() % 4) - 1);
        try {
            tree->loadItems(from, maxLevel);
            EXPECT_TRUE(tree->loaded());
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), 0x8004044Cu) << e.description();
        }
        // Runs after failed loads as well, on whatever the tree then holds. Its own error is
        // 0x044E, that is 1102; an exception of another type would fail the test.
        try {
            loadShortCut(*tree, "", Variant(int32_t(2)));
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), 0x8004044Eu) << e.description();
        }
        // A start past the end gives a loaded tree without a root, and such a tree is not saved.
        if (tree->loaded() && tree->root()) {
            tree->saveItems();
            Ref<Tree> again = treeAt(path);
            // The saved file need not load again, since the items came from random text, but the
            // only failure accepted is the loader's error 1100.
            try {
                loadItems(*again);
            } catch (const Error& e) {
                EXPECT_EQ(e.code(), 0x8004044Cu) << e.description();
            }
        }
    }
}

}  // namespace
}  // namespace qv
