// Quorvel.TreeGuard: the check of a posted tree text, the version of a text
// tree as stored, and the store lock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/core_errors.h"
#include "core/tree/store_lock.h"
#include "core/tree/stored_version.h"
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

Ref<Tree> separatedTree(const char* separator) {
    Ref<Tree> tree = make<Tree>();
    tree->setTextSeparator(separator);
    return tree;
}

// The editor's check applies the rules of `quorvel tree check`: everything
// the loader refuses or takes only in part, and everything the check calls
// an error, with the check's own words.
TEST(TreeTextCheck, NamesEachLineThatTheCheckCallsAnError) {
    const std::string longText(20000, 'x');
    struct Case {
        std::string text;
        const char* errors;
    } cases[] = {
        // Texts that load whole, as the exchange writes them or typed by hand.
        {"0;Root;;;;;;;;", ""},
        {"-1;Home;/;_top;\r\n0;Root;;;;;;;;\r\n1;A;/a;;;;;YES;Staff,;\r\n2;B;;;;;;;;\r\n1;C;;;;;;;;", ""},
        {"0;Root\n1;A\n2;B\n1;Back\n", ""},  // down one level at a time, then a level seen before
        {"0;Root\n1;A\n\n  \n", ""},          // blank lines only at the end
        {" 1 ;Root\n2;A", ""},               // spaces around a level
        // What the loader refuses.
        {"", "the text holds no item\n"},
        {"-1;Home;/;;", "the text holds no item\n"},
        {"0;Root\n1;A\nx;B\n1;C", "line 3: the level 'x' is not a number\n"},
        {"0;Root\n;Empty level", "line 2: the line has no level\n"},
        {"0;Root\n99999999999;Big", "line 2: level 99999999999 is deeper than the deepest level, 100\n"},
        {"0;Root\n101;Deep", "line 2: level 101 is deeper than the deepest level, 100\n"},
        {"-1;Home;;\n-1;Again;;", "the text holds no item\nline 2: the root's level -1 is negative\n"},
        // What the loader would take only in part, losing lines or values.
        {"0;Root\n1;A\n0;Second root\n1;B",
         "line 3: level 0 is not below the root's level 0; here the tree ends and the lines from here on are not "
         "read\n"},
        {"0;Root\n1;A\n-1;Back;;", "line 3: a back-link line (level -1) may only come first; here it ends the tree\n"},
        {"0;Root\n\n1;After a gap", "line 2: a blank line ends the tree: the lines after it are not read\n"},
        {"0;Root\n1;A;b;c;d;e;f;;g;h;",
         "line 2: the line has more than nine values; a value cannot hold ';' and the values after the ninth are "
         "not read\n"},
        // What loads but shows what nobody meant.
        {"0;Root\n2;Jump\n1;Climb", "line 2: level 2 is more than one deeper than the line before it (level 0)\n"},
        {"0;Root\n1;;/a", "line 2: the item has no text\n"},
        {"0;Root\n1;A;/a b", "line 2: the link '/a b' is not a URL or a path\n"},
        {"0;Root\n1;A;;;;s\n1;B;;;;s", "line 3: the shortcut 's' is already used on line 2\n"},
        {"0;Root\n1;" + longText, "line 2: the line is 20002 bytes long, longer than the limit of 4096\n"},
        // Every faulty line is named, not only the first.
        {"0;Root\nx;A\ny;B", "line 2: the level 'x' is not a number\nline 3: the level 'y' is not a number\n"},
    };
    TempFolder dir("qv-guard");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        Ref<Tree> tree = separatedTree(";");
        EXPECT_EQ(checkTreeText(c.text, *tree).errors, c.errors);
        // What passes, the loader takes whole: one item per item line.
        if (*c.errors) continue;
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

TEST(TreeTextCheck, WarnsWithoutRefusing) {
    const TreeTextProblems problems =
        checkTreeText("0;Root\n1;A;javascript:alert(1)\n1;B;/b;;;;not a date\n1;C;/c;;;;2027-01-05", *separatedTree(";"));
    EXPECT_EQ(problems.errors, "");
    EXPECT_EQ(problems.warnings,
              "line 2: the link 'javascript:alert(1)' runs a script in the visitor's browser\n"
              "line 3: the date 'not a date' is not a date (YYYY-MM-DD)\n");
}

TEST(TreeTextCheck, UsesTheTreesSeparatorAndCapsTheList) {
    EXPECT_EQ(checkTreeText("0|Root\n1|A;with;semicolons;;;;;;;;;", *separatedTree("|")).errors, "");
    EXPECT_EQ(checkTreeText("0|Root\nx|A", *separatedTree("|")).errors, "line 2: the level 'x' is not a number\n");
    std::string many = "0;Root\n";
    for (int i = 0; i < 30; ++i) many += "x;A\n";
    EXPECT_EQ(checkTreeText(many, *separatedTree(";"), 3).errors,
              "line 2: the level 'x' is not a number\nline 3: the level 'x' is not a number\n"
              "line 4: the level 'x' is not a number\nand 27 more problems\n");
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
    TempFolder dir("qv-guard"), otherDir("qv-guard");
    Ref<Tree> tree = textTree(dir.file("main.txt"));
    Ref<Tree> other = textTree(otherDir.file("staff.txt"));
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
    // A store in another folder is not held up; the same file under another
    // name (a symbolic link) is the same store.
    StoreLock third;
    third.acquire(*other, 50);
    ASSERT_EQ(::symlink(dir.file("main.txt").c_str(), otherDir.file("link.txt").c_str()), 0);
    StoreLock linked;
    EXPECT_EQ(errorOf([&] { linked.acquire(*textTree(otherDir.file("link.txt")), 50); }).code(),
              core_errors::kLockTree.code);
    // No lock file is made.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    held.release();
    second.acquire(*tree, 50);
    EXPECT_TRUE(second.held());
}

// Checked saves of one text file: of eight that start from one version at
// once, exactly one writes, and the file holds its text whole.
TEST(TreeGuard, OfConcurrentCheckedSavesOfOneVersionExactlyOneWins) {
    TempFolder dir("qv-guard");
    const std::string path = dir.file("main.txt");
    writeFile(path, "0;Root;;;;;;;;\r\n");
    const std::string start = storedVersion(*textTree(path));
    std::vector<std::thread> savers;
    std::atomic<int> won{0}, conflicts{0};
    std::vector<std::string> texts(8);
    for (int i = 0; i < 8; ++i) {
        texts[size_t(i)] = "0;Root;;;;;;;;\r\n1;Saver " + std::to_string(i) + ";;;;;;;;\r\n";
        savers.emplace_back([&, i] {
            Ref<Tree> tree = textTree(path);
            std::string text = texts[size_t(i)];
            tree->loadItemsFromString(text);
            try {
                tree->saveItemsChecked(start);
                ++won;
            } catch (const Error& e) {
                if (e.code() == core_errors::kSaveConflict.code) ++conflicts;
            }
        });
    }
    for (auto& t : savers) t.join();
    EXPECT_EQ(won.load(), 1);
    EXPECT_EQ(conflicts.load(), 7);
    const std::string stored = readFile(path);
    EXPECT_NE(std::find(texts.begin(), texts.end(), stored), texts.end()) << stored;

    // The conflict names both versions and leaves the file as it is.
    Ref<Tree> late = textTree(path);
    std::string text = "0;Late;;;;;;;;";
    late->loadItemsFromString(text);
    const Error e = errorOf([&] { late->saveItemsChecked(start); });
    EXPECT_EQ(e.code(), 0x800404BBu);
    EXPECT_EQ(e.source(), "Quorvel.TreeGuard");
    EXPECT_EQ(e.description(), " : the tree 'Main' was changed since it was read (Error 1211) the store holds version " +
                                   storedVersion(*textTree(path)) + ", not " + start + "; nothing was saved");
    EXPECT_EQ(readFile(path), stored);
    // "*" saves over whatever is stored, and returns the new version.
    const std::string saved = late->saveItemsChecked("*");
    EXPECT_EQ(saved, storedVersion(*textTree(path)));
    EXPECT_EQ(readFile(path), "0;Late;;;;;;;;\r\n");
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
