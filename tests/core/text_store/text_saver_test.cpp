/*
 * Checks that saving a tree writes its loaded items back as text, byte for byte, and that a failed
 * save leaves the previous file whole. The tests load from a file, change the tree, its path or
 * the file system, save, and then read the file again. Listing the folder afterwards shows whether
 * a temporary file was left behind. Large content makes the save go out in several blocks, so that
 * failures can also strike midway.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/model/items.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/scoped_services.h"
#include "text_store_support.h"

namespace qv {
namespace {

using namespace qv::testing;

class TextSaver : public ::testing::Test {
protected:
    // Rewrites the file at path on each call, so a test that loops over cases starts from fresh
    // content. Nothing is loaded yet.
    Ref<Tree> tree(const std::string& content = kExampleFile) {
        writeFile(path, content);
        return treeAt(path);
    }
    // The names in the folder, to see that no temporary file stays behind.
    std::vector<std::string> folder() {
        std::vector<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
        // The order of a directory iterator is unspecified; sorting lets the result be compared
        // with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    TempDir dir;
    std::string path = dir.file("tree.txt");
};

TEST_F(TextSaver, SavingTheExampleGivesItBack) {
    Ref<Tree> t = tree();
    loadItems(*t);
    std::vector<Variant> none;
    EXPECT_TRUE(t->invoke("SaveItems", MemberKind::Method, none).isEmpty());
    EXPECT_EQ(readFile(path), kExampleFile);
    EXPECT_EQ(folder(), std::vector<std::string>{"tree.txt"});
}

TEST_F(TextSaver, SavingAnUnloadedTreeLoadsItFirstAndKeepsTheContent) {
    Ref<Tree> t = tree();
    t->saveItems();
    EXPECT_EQ(readFile(path), kExampleFile);
    EXPECT_EQ(t->loadedItems()->count(), 4);
}

TEST_F(TextSaver, WhatIsWritten) {
    const std::string backLinkWithHrefOnly = "-1;  ;/default.htm;_top;\r\n0;R;;;;;;;;\r\n";
    // A back link whose text is blank is dropped on saving, even with an address and target. The
    // sub-tree case writes levels 1 and 2 as they were, not shifted to 0, and replaces the whole
    // file, so Site map and Contact are gone from it. Two loads leave four items in the list, and
    // the four lines are written in list order.
    struct Case {
        const char* name;
        std::string file;
        Variant from;
        int loads;
        std::string separator, saved;
    } cases[] = {
        {"blank back link text", backLinkWithHrefOnly, Variant::omitted(), 1, ";", "0;R;;;;;;;;\r\n"},
        {"other separator", "-1|Home|/|_top|\r\n0|R||||||YES|A,B,|\r\n", Variant::omitted(), 1, "|",
         "-1|Home|/|_top|\r\n0|R||||||YES|A,B,|\r\n"},
        {"sub-tree alone", kExampleFile, Variant(int32_t(2)), 1, ";",
         "1;Products;/products/;main;;products;;YES;;\r\n2;Widgets;/products/widgets.htm;main;;;;;;\r\n"},
        {"two loads write twice", "0;R;;;;;;;;\r\n1;A;;;;;;;;\r\n", Variant::omitted(), 2, ";",
         "0;R;;;;;;;;\r\n1;A;;;;;;;;\r\n0;R;;;;;;;;\r\n1;A;;;;;;;;\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<Tree> t = tree(c.file);
        // Must come before the load, since the same separator is used to split the lines and to
        // write them.
        t->setTextSeparator(c.separator);
        for (int i = 0; i < c.loads; ++i) loadItems(*t, c.from);
        t->saveItems();
        EXPECT_EQ(readFile(path), c.saved);
    }
}

TEST_F(TextSaver, WritesItemsNotLinks) {
    Ref<Tree> t = tree("0;R;;;;;;;;\r\n");
    loadItems(*t);
    // Linked below the root but not in the loaded list, so it is not written. The item made next
    // is the reverse: it has no links, yet it is written at its level 3 because it is in the list.
    Ref<Item> unlisted = t->root()->addChild();
    unlisted->link()->setText("Unlisted");
    Ref<Item> listed = make<Item>();
    listed->setLevel(3);
    listed->link()->setText("Listed");
    t->loadedItems()->add(listed);
    t->saveItems();
    EXPECT_EQ(readFile(path), "0;R;;;;;;;;\r\n3;Listed;;;;;;;;\r\n");
}

TEST_F(TextSaver, AFailedSaveLeavesThePreviousContent) {
    struct Case {
        const char* name;
        // Loads the tree itself and then damages it; on an unloaded tree saveItems would load
        // first. Starting at 99 gives a finished load without a root, which cannot be saved.
        // Lambdas without captures convert to this plain function pointer.
        void (*spoil)(Tree& tree, const std::string& dir);
        std::string cause;
    } cases[] = {
        {"no root item", [](Tree& t, const std::string&) { loadItems(t, Variant(int32_t(99))); }, "Object variable not set"},
        {"emptied link", [](Tree& t, const std::string&) { loadItems(t); t.loadedItems()->at(3)->setLink(nullptr); },
         "Object variable not set"},
        {"emptied access list", [](Tree& t, const std::string&) { loadItems(t); t.loadedItems()->at(4)->setAcl(nullptr); },
         "Object variable not set"},
        {"emptied back link", [](Tree& t, const std::string&) { loadItems(t); t.root()->setBackLink(nullptr); },
         "Object variable not set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<Tree> t = tree();
        t->setName("Main");
        c.spoil(*t, dir.path());
        Error e = errorOf([&] { t->saveItems(); });
        EXPECT_EQ(e.code(), 0x800404B0u);
        EXPECT_EQ(e.source(), "Quorvel.Tree");
        EXPECT_EQ(e.description(), " : unable to save the tree 'Main' (Error 1200) " + c.cause);
        EXPECT_EQ(readFile(path), kExampleFile);
        EXPECT_EQ(folder(), std::vector<std::string>{"tree.txt"});
    }
}

TEST_F(TextSaver, AFileThatCannotBeReplacedStaysWholeAndNoTemporaryStays) {
    Ref<Tree> t = tree();
    t->setName("Main");
    loadItems(*t);
    // The target is now a folder with a file in it: the rename fails.
    const std::string blocked = dir.file("blocked");
    std::filesystem::create_directory(blocked);
    // The file inside makes the folder non-empty, so a rename cannot replace it.
    writeFile(blocked + "/inside.txt", "kept");
    // Changed after the load: the tree keeps its items, so the save goes straight to writing and
    // does not read the new path.
    t->setPhysicalPath(blocked);
    Error e = errorOf([&] { t->saveItems(); });
    EXPECT_EQ(e.code(), 0x800404B0u);
    // rfind with position 0 matches at the start alone, so this is a prefix test; the system's own
    // reason after the path is left open.
    EXPECT_EQ(e.description().rfind(" : unable to save the tree 'Main' (Error 1200) Path/File access error: '" + blocked + "'", 0), 0u)
        << e.description();
    EXPECT_EQ(readFile(blocked + "/inside.txt"), "kept");
    EXPECT_EQ(folder(), (std::vector<std::string>{"blocked", "tree.txt"}));

    t->setPhysicalPath(dir.file("no/folder/tree.txt"));
    e = errorOf([&] { t->saveItems(); });
    EXPECT_EQ(e.description(), " : unable to save the tree 'Main' (Error 1200) File not found: '" +
                                   dir.file("no/folder/tree.txt") + "' (No such file or directory)");
}

TEST_F(TextSaver, KeepsPermissionsAndSymbolicLinks) {
    Ref<Tree> t = tree();
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::string link = dir.file("link.txt");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    t->setPhysicalPath(link);
    // Loads Contact alone, so the saved text differs from the old one and shows that the write
    // went through the link to the real file.
    loadItems(*t, Variant(int32_t(4)));
    t->saveItems();
    struct stat st{};
    // lstat looks at the link itself and stat at its target. A plain rename over the link would
    // turn it into a regular file, and a new file would not have the mode 0640 by itself.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(readFile(path), "1;Contact;/contact.htm;main;;contact;;;;\r\n");
}

// A file of several megabytes, so that a save goes out in several blocks:
// a back link, a root, 60,000 items and, in the middle, one item whose text
// alone is longer than a block.
std::string severalBlocks() {
    std::string text = "-1;Home;/default.htm;_top;\r\n0;Root;;;;;;;;\r\n";
    for (int i = 1; i <= 60000; ++i) {
        // Levels cycle 1, 2, 3, 1 and so on, so no level is skipped. The fields are spelled as the
        // saver writes them, for instance the comma after Staff, or the byte comparison would
        // fail.
        text += std::to_string(1 + (i - 1) % 3) + ";Entry " + std::to_string(i) + ";/e/" + std::to_string(i) +
                ".htm;main;;sc" + std::to_string(i) + ";2024-05-01;" + (i % 3 == 0 ? "YES" : "") + ";Staff,;\r\n";
        if (i == 30000) text += "1;" + std::string(3 << 20, 'L') + ";;;;;;;;\r\n";
    }
    return text;
}

TEST_F(TextSaver, ALargeTreeComesBackByteForByte) {
    const std::string content = severalBlocks();
    Ref<Tree> t = tree(content);
    loadItems(*t);
    // Overwritten after the load, so matching content can come from the save alone.
    writeFile(path, "old");
    t->saveItems();
    EXPECT_TRUE(readFile(path) == content);  // not EXPECT_EQ: a failure would print megabytes
    EXPECT_EQ(folder(), std::vector<std::string>{"tree.txt"});
}

// Failures after the first blocks went to the new file: the old content
// stays whole and the new file is gone.
TEST_F(TextSaver, AFailureAfterTheFirstBlocksLeavesThePreviousContent) {
    struct Case {
        const char* name;
        void (*spoil)(Tree& tree, testing::FaultFileSystem& files);
        std::string cause;
    } cases[] = {
        {"emptied link of the last item",
         [](Tree& t, testing::FaultFileSystem&) { t.loadedItems()->at(size_t(t.loadedItems()->count()))->setLink(nullptr); },
         "Object variable not set"},
        {"disk full after two blocks", [](Tree&, testing::FaultFileSystem& f) { f.setFreeBytes(5 << 20); },
         "Disk full: '%s' (No space left on device)"},
        {"first block refused", [](Tree&, testing::FaultFileSystem& f) { f.failWrite(1, EIO); },
         "Path/File access error: '%s' (Input/output error)"},
    };
    const std::string content = severalBlocks();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<Tree> t = tree(content);
        t->setName("Main");
        loadItems(*t);
        // Replaces the large file once it is loaded, so that old and new content cannot be
        // confused. The faulty file system is installed after this, which leaves the load and the
        // setup untouched.
        writeFile(path, kExampleFile);
        auto files = std::make_shared<testing::FaultFileSystem>();
        testing::ScopedServices services;
        services.useFiles(files);
        c.spoil(*t, *files);
        std::string cause = c.cause;
        // The message must name the target path, not that of the temporary file.
        if (size_t at = cause.find("%s"); at != std::string::npos) cause.replace(at, 2, path);
        Error e = errorOf([&] { t->saveItems(); });
        EXPECT_EQ(e.code(), 0x800404B0u);
        EXPECT_EQ(e.source(), "Quorvel.Tree");
        EXPECT_EQ(e.description(), " : unable to save the tree 'Main' (Error 1200) " + cause);
        EXPECT_EQ(readFile(path), kExampleFile);
        EXPECT_EQ(folder(), std::vector<std::string>{"tree.txt"});
    }
}

TEST_F(TextSaver, OnlyTheTextStoreWrites) {
    Ref<Tree> t = tree();
    t->setDataSource("QVE");
    // With another data source the call returns an empty value instead of raising, and the file
    // keeps its content.
    EXPECT_TRUE(t->saveItems().isEmpty());
    EXPECT_EQ(readFile(path), kExampleFile);
}

}  // namespace
}  // namespace qv
