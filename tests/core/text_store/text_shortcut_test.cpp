/*
 * Checks loading a sub-tree that is found by the short cut of its first item. The tests write a
 * file, ask for a short cut with or without a depth limit, and compare the loaded shape or the
 * raised error. A search without a match is a finished load with no items, whereas a malformed
 * line on the way raises error 1102. The lines passed before the match matter as well, because
 * their fields are read during the search.
 */
#include <gtest/gtest.h>

#include "platform/file/posix_file_system.h"
#include "text_store_support.h"

namespace qv {
namespace {

using namespace qv::testing;

class TextShortCut : public ::testing::Test {
protected:
    Ref<Tree> tree(const std::string& content = kExampleFile) {
        writeFile(path, content);
        return treeAt(path);
    }
    TempDir dir;
    std::string path = dir.file("tree.txt");
};

TEST_F(TextShortCut, FindsAndLoadsTheSubTree) {
    // Depth 0 keeps the start item alone, and a negative depth such as -7 sets no limit. The short
    // cut field of Site map is empty, so asking for "" loads the tree from there.
    struct Case {
        std::string shortCut;
        Variant maxLevel;
        std::string shape;
    } cases[] = {
        {"products", Variant::omitted(), "2 Products parent=1 child=3 sibling=-2\n3 Widgets parent=2 child=-2 sibling=-2\n"},
        {"products", Variant(int32_t(0)), "2 Products parent=1 child=3 sibling=-2\n"},
        {"products", Variant(int32_t(-7)), "2 Products parent=1 child=3 sibling=-2\n3 Widgets parent=2 child=-2 sibling=-2\n"},
        {"contact", Variant::omitted(), "4 Contact parent=1 child=-2 sibling=-2\n"},
        {"", Variant::omitted(),
         "1 Site map parent=-2 child=2 sibling=-2\n2 Products parent=1 child=3 sibling=4\n"
         "3 Widgets parent=2 child=-2 sibling=-2\n4 Contact parent=1 child=-2 sibling=-2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.shortCut + "'");
        Ref<Tree> t = tree();
        loadShortCut(*t, c.shortCut, c.maxLevel);
        EXPECT_EQ(shape(*t), c.shape);
        EXPECT_TRUE(t->loaded());
        // The start item is first in the list whatever its id is: for "contact" position 1 holds
        // id 4.
        EXPECT_EQ(t->root(), t->loadedItems()->at(1));
        EXPECT_EQ(t->storedModificationTime(), posixFileSystem()->modificationTime(path));
    }
}

TEST_F(TextShortCut, StartParentsAndBackLink) {
    Ref<Tree> t = tree();
    loadShortCut(*t, "contact");
    const Ref<Item>& contact = t->root();
    ASSERT_TRUE(contact->parent());
    EXPECT_EQ(contact->parent()->link()->text(), "Site map");
    // In the file the first child of Site map is Products, 2; here the parent object points at the
    // start item instead.
    EXPECT_EQ(contact->parent()->childId(), 4);
    EXPECT_EQ(contact->backLink()->text(), "");

    Ref<Tree> whole = tree();
    loadShortCut(*whole, "");
    const Ref<Item>& root = whole->root();
    EXPECT_EQ(root->backLink()->text(), "Home");
    EXPECT_EQ(root->parentId(), -2);
    // A root found by short cut has no parent id, yet parent() returns a separate object with the
    // same text, whereas loadItems from the first item leaves it null. Use hasParent() to tell
    // whether there is a parent.
    EXPECT_FALSE(root->hasParent());
    ASSERT_TRUE(root->parent());
    EXPECT_EQ(root->parent()->link()->text(), "Site map");
    EXPECT_EQ(root->parent()->childId(), 1);
    EXPECT_NE(root->parent(), root);
}

TEST_F(TextShortCut, NotFoundLoadsNothingWithoutError) {
    // The match respects case, so "Products" does not find "products".
    for (std::string shortCut : {"Products", "nowhere"}) {
        SCOPED_TRACE(shortCut);
        Ref<Tree> t = tree();
        loadShortCut(*t, shortCut);
        EXPECT_EQ(t->loadedItems()->count(), 0);
        EXPECT_FALSE(t->root());
        EXPECT_TRUE(t->loaded());
    }
}

TEST_F(TextShortCut, TheFirstOfTwoEqualShortCutsWins) {
    Ref<Tree> t = tree("0;R;;;;;\r\n1;A;;;;x;\r\n1;B;;;;x;\r\n");
    // The search stops at A, so B with the same short cut is not reached. B is not loaded as a
    // sibling either, since the start's siblings lie outside the sub-tree.
    loadShortCut(*t, "x");
    EXPECT_EQ(shape(*t), "2 A parent=1 child=-2 sibling=-2\n");
}

TEST_F(TextShortCut, FailuresRaise1102) {
    const std::string kNoShortCut = "Invalid procedure call or argument: no entry under the key 'QVSHORTCUT'";
    // A line with too few fields has no short cut entry and fails the search, even when the match
    // comes later. After the match, a blank line raises as well, while loadItems ends its walk
    // there; R and A remain in the list. The start itself must pass the level check, so a match at
    // level 101 leaves no items.
    struct Case {
        const char* name;
        std::string file, shortCut;
        Variant maxLevel;
        std::string cause;
        int32_t itemsLeft;
    } cases[] = {
        {"file made by the loader", "0;Root Title\r\n", "x", Variant::omitted(), kNoShortCut, 0},
        {"short line before the found one", "0;R;;;;a;\r\n1;S\r\n1;B;;;;b;\r\n", "b", Variant::omitted(), kNoShortCut, 0},
        {"blank line in the walk", "0;R;;;;a;\r\n1;A;;;;;\r\n\r\n1;B;;;;;\r\n", "a", Variant::omitted(),
         "Invalid procedure call or argument: no entry under the key 'QVLEVEL'", 2},
        {"back link with no line after it", "0;R;;;;a;\r\n-1;H;;;\r\n", "x", Variant::omitted(), "Input past end of file", 0},
        {"found at level 00", "00;R;;;;a;\r\n", "a", Variant::omitted(), "Subscript out of range", 0},
        {"found above level 100", "0;R;;;;;\r\n101;A;;;;a;\r\n", "a", Variant::omitted(), "Subscript out of range", 0},
        {"depth not a number", "0;R;;;;a;\r\n", "a", Variant("deep"), "Type mismatch", 0},
        {"level not a number in the walk", "0;R;;;;a;\r\nx;B;;;;;\r\n", "a", Variant::omitted(), "Type mismatch", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<Tree> t = tree(c.file);
        Error e = errorOf([&] { loadShortCut(*t, c.shortCut, c.maxLevel); });
        EXPECT_EQ(e.code(), 0x8004044Eu);
        EXPECT_EQ(e.source(), "Quorvel.Tree");
        EXPECT_EQ(e.description(), " : unable to load '" + path + "' (Error 1102) " + c.cause);
        EXPECT_EQ(t->loadedItems()->count(), c.itemsLeft);
        EXPECT_FALSE(t->loaded());
    }
}

TEST_F(TextShortCut, MissingFileFailsAndIsNotCreated) {
    const std::string missing = dir.file("missing.txt");
    Ref<Tree> t = treeAt(missing);
    Error e = errorOf([&] { loadShortCut(*t, "x"); });
    EXPECT_EQ(e.code(), 0x8004044Eu);
    EXPECT_EQ(e.description(), " : unable to load '" + missing + "' (Error 1102) File not found: '" + missing +
                                   "' (No such file or directory)");
    // Unlike loadItems, a search by short cut does not create the missing file.
    EXPECT_FALSE(posixFileSystem()->exists(missing));
}

TEST_F(TextShortCut, RunsThroughTheTreeForTextStoresOnly) {
    Ref<Tree> t = tree();
    std::vector<Variant> args{Variant("products")};
    t->invoke("LoadItemsFromShortCut", MemberKind::Method, args);
    // The two items are Products and its child Widgets. With another data source the same request
    // loads nothing and raises nothing.
    EXPECT_EQ(t->loadedItems()->count(), 2);
    Ref<Tree> other = tree();
    other->setDataSource("QVE");
    loadShortCut(*other, "products");
    EXPECT_EQ(other->loadedItems()->count(), 0);
}

}  // namespace
}  // namespace qv
