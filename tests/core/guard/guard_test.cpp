// Quorvel.TreeGuard: the check of a posted tree text, the version of a text
// tree as stored, and the store lock.
#include <gtest/gtest.h>

#include "core/core_errors.h"
#include "core/guard/store_lock.h"
#include "core/guard/stored_version.h"
#include "core/guard/tree_guard.h"
#include "core/guard/tree_text_check.h"
#include "core/model/items.h"
#include "core/tree/item_record.h"
#include "core/tree/tree.h"
#include "platform/automation/platform_errors.h"
#include "platform/file/text_lines.h"
#include "tests/support/error_of.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"

namespace qv::testing {
namespace {

TEST(TreeTextCheck, NamesEachLineThatWouldNotLoadWhole) {
    struct Case {
        const char* text;
        const char* problems;
    } cases[] = {
        // Texts that load whole, as the exchange writes them or typed by hand.
        {"0;Root;;;;;;;;", ""},
        {"-1;Home;/;_top;\r\n0;Root;;;;;;;;\r\n1;A;/a;;;;;YES;Staff,;\r\n2;B;;;;;;;;\r\n1;C;;;;;;;;", ""},
        {"0;Root\n1;A\n3;Jump\n1;Back\n", ""},               // a jump down, then a level seen before
        {"0;Root\n1;A\n\n  \n", ""},                          // blank lines only at the end
        {" 1 ;Root\n2;A", ""},                               // spaces around a level
        // What the loader refuses.
        {"", "line 1: the text is empty; a tree needs at least one item line\n"},
        {"-1;Home;/;;", "line 1: the back link needs an item line after it\n"},
        {"0;Root\n1;A\nx;B\n1;C", "line 3: the level 'x' is not a number\n"},
        {"0;Root\n;Empty level", "line 2: the level '' is not a number\n"},
        {"0;Root\n99999999999;Big", "line 2: the level '99999999999' is too large\n"},
        {"0;Root\n101;Deep", "line 2: the level 101 is deeper than 100\n"},
        {"0;Root\n2;Jump\n1;Climb", "line 3: no item of level 1 comes before it, so it has no parent\n"},
        {"-1;Home;;\n-1;Again;;", "line 2: the level -1 marks a back link, which only the first line can be\n"},
        // What the loader would take only in part, losing lines or values.
        {"0;Root\n1;A\n0;Second root\n1;B",
         "line 3: the level 0 is not below the level 0 of the top item on line 1; a tree has one top item\n"},
        {"0;Root\n1;A\n-1;Back;;", "line 3: the level -1 is not below the level 0 of the top item on line 1; a tree has one top item\n"},
        {"0;Root\n\n1;After a gap",
         "line 2: the line is empty; an empty line ends the tree, so the lines after it would be lost\n"},
        {"0;Root\n1;A;b;c;d;e;f;;g;h;", "line 2: it has more than nine values; a value cannot hold ';'\n"},
        // Every faulty line is named, not only the first.
        {"0;Root\nx;A\ny;B", "line 2: the level 'x' is not a number\nline 3: the level 'y' is not a number\n"},
    };
    TempFolder dir("qv-guard");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(checkTreeText(c.text, ";"), c.problems);
        // What passes, the loader takes whole: one item per item line.
        if (*c.problems) continue;
        Ref<Tree> tree = make<Tree>();
        tree->setPhysicalPath(dir.file("tree.txt"));
        std::string text = c.text;
        tree->loadItemsFromString(text);
        int32_t lines = 0;
        for (files::LineCursor l(text); !l.atEnd();) {
            std::string_view line = l.next();
            lines += hasNonSpace(line) && line.rfind("-1;", 0) != 0;
        }
        EXPECT_EQ(tree->items()->count(), lines);
    }
}

TEST(TreeTextCheck, UsesTheTreesSeparatorAndCapsTheList) {
    EXPECT_EQ(checkTreeText("0|Root\n1|A;with;semicolons;;;;;;;;;", "|"), "");
    EXPECT_EQ(checkTreeText("0|Root\nx|A", "|"), "line 2: the level 'x' is not a number\n");
    std::string many = "0;Root\n";
    for (int i = 0; i < 30; ++i) many += "x;A\n";
    const std::string problems = checkTreeText(many, ";", 3);
    EXPECT_EQ(problems,
              "line 2: the level 'x' is not a number\nline 3: the level 'x' is not a number\n"
              "line 4: the level 'x' is not a number\nand 27 more lines with problems\n");
}

Ref<Tree> textTree(const std::string& path) {
    Ref<Tree> tree = make<Tree>();
    tree->setName("Main");
    tree->setDataSource("TEXT");
    tree->setPhysicalPath(path);
    return tree;
}

TEST(StoredVersion, OfATextTreeIsStableAndFollowsEveryByte) {
    TempFolder dir("qv-guard");
    const std::string path = dir.file("main.txt");
    writeFile(path, "0;Root;;;;;;;;\r\n1;A;;;;;;;;\r\n");
    Ref<Tree> tree = textTree(path);
    const std::string first = storedVersion(*tree);
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(storedVersion(*tree), first);
    // Loading reads the file and changes nothing in it.
    EXPECT_EQ(tree->items()->count(), 2);
    EXPECT_EQ(storedVersion(*tree), first);

    writeFile(path, "0;Root;;;;;;;;\r\n1;B;;;;;;;;\r\n");
    const std::string changed = storedVersion(*tree);
    EXPECT_NE(changed, first);
    writeFile(path, "0;Root;;;;;;;;\r\n1;A;;;;;;;;\r\n");
    EXPECT_EQ(storedVersion(*tree), first);  // the bytes, not the time, decide

    // A store that no DataSource selects has no version.
    tree->setDataSource("text");
    EXPECT_EQ(storedVersion(*tree), "");
}

TEST(StoreLock, IsExclusiveUntilReleased) {
    TempFolder dir("qv-guard");
    Ref<Tree> tree = textTree(dir.file("main.txt"));
    Ref<Tree> other = textTree(dir.file("staff.txt"));
    StoreLock held;
    held.acquire(*tree);
    EXPECT_TRUE(held.held());

    // Another holder waits, then gives up with 1210 and its reason.
    StoreLock second;
    Error e = errorOf([&] { second.acquire(*tree, 50); });
    EXPECT_EQ(e.code(), core_errors::kLockTree.code);
    EXPECT_EQ(e.code(), 0x800404BAu);
    EXPECT_EQ(e.source(), "Quorvel.TreeGuard");
    EXPECT_EQ(e.description(), " : unable to lock the tree 'Main' (Error 1210) another save of the tree is still running");
    EXPECT_FALSE(second.held());
    // Another store is not held up.
    StoreLock third;
    third.acquire(*other, 50);

    held.release();
    second.acquire(*tree, 50);
    EXPECT_TRUE(second.held());
}

TEST(TreeGuard, ReachesTreesByMemberName) {
    TempFolder dir("qv-guard");
    writeFile(dir.file("main.txt"), "0;Root;;;;;;;;\r\n");
    Ref<TreeGuard> guard = make<TreeGuard>();
    Variant tree(Ref<Object>(textTree(dir.file("main.txt"))));
    EXPECT_EQ(guard->call("StoredVersion", {tree}).toText(), storedVersion(*refCast<Tree>(tree.toObject())));
    EXPECT_EQ(guard->call("CheckText", {tree, Variant(std::string("0;Root\nx;A"))}).toText(),
              "line 2: the level 'x' is not a number\n");
    guard->call("Lock", {tree});
    guard->call("Unlock", {});
    EXPECT_EQ(errorOf([&] { guard->call("StoredVersion", {Variant(Ref<Object>())}); }).code(), errors::kObjectNotSet);
    EXPECT_EQ(errorOf([&] { guard->call("Lock", {Variant(Ref<Object>(make<TreeGuard>()))}); }).code(), errors::kTypeMismatch);
}

}  // namespace
}  // namespace qv::testing
