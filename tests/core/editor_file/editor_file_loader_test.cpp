/*
 * Checks how an editor file, made of numbered LID sections, turns into a tree of items. EditorFile
 * builds the text, writeFile stores it in a temporary folder, treeAt makes a tree that points at
 * it, and load runs the loader; the tests then read the items back, often as the text that shape
 * makes. Two numberings meet in the expected values: Child and Sibling hold a record number, while
 * Parent and the start argument hold a record number plus one. An ID of -2 means that the record
 * gave no usable number.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/model/ace.h"
#include "core/tree/editor_file_loader.h"
#include "core/tree/rights_scrambler.h"
#include "core/tree/tree.h"
#include "platform/file/posix_file_system.h"
#include "tests/support/temp_folder.h"

namespace qv {
namespace {

using TempDir = qv::testing::TempFolder;

// Serves twice: as the Date line of the header and as the key for scrambled rights, so the two
// must stay the same text for a list to be readable after a load.
constexpr const char* kFileDate = "14/05/2003 10:21:07";

// Builds the text of an editor file: sections of name=value lines, CR LF.
class EditorFile {
public:
    // Returns the builder itself so that calls chain. Every later line lands in the section opened
    // last, since the text is only ever appended to.
    EditorFile& section(const std::string& name) {
        text_ += "[" + name + "]\r\n";
        return *this;
    }
    // Call this before rights(), which takes its key from the date kept here. The date is stored
    // in the builder as well as written to the file, so both sides of the scrambling use one
    // value.
    EditorFile& header(const std::string& date = kFileDate) {
        date_ = date;
        return section("HEADER").line("Date=" + date);
    }
    // The number is the record's ID as the loader reports it: record(3) opens [LID3], which
    // becomes the item with ID 3.
    EditorFile& record(int number) { return section("LID" + std::to_string(number)); }
    EditorFile& line(const std::string& text) {
        // Takes the text as it is, so a test can also write lines that are no name=value pair,
        // such as "junk" or "; note".
        text_ += text + "\r\n";
        return *this;
    }
    EditorFile& value(const std::string& name, const std::string& v) { return line(name + "=" + v); }
    // "Rights" scrambled with the header's date.
    EditorFile& rights(const std::string& accessList) { return value("Rights", ScrambleRights(accessList, date_)); }
    const std::string& text() const { return text_; }

private:
    std::string text_;
    // Key for rights(); header() is the one place that sets it.
    std::string date_;
};

void writeFile(const std::string& path, const std::string& content) {
    // Binary mode keeps the CR LF pairs exactly as built. The stream is a temporary, so it is
    // flushed and closed at the end of this statement and the file is complete before a load reads
    // it. An existing file is replaced, which lets the table tests reuse one path.
    std::ofstream(path, std::ios::binary) << content;
}

// The example file:
//   0 Site map (folder)
//     1 Products (folder)
//       3 Widgets
//         5 Bolts
//       4 Gadgets
//     2 Contact
EditorFile exampleFile() {
    EditorFile f;
    // The header must come first here, because record 0 below scrambles its rights with this date.
    f.header();
    // Record 0 has no Parent and no Sibling line, so both IDs stay at -2 in the loaded item. Its
    // Child=1 is the plain number of the Products record.
    f.record(0).value("Type", "2").value("Child", "1").value("Text", "Site map").value("Url", "/index.htm");
    // Still part of record 0, as no new section has been opened. The list ends in a comma, which
    // must not produce a third, blank trustee.
    f.value("Target", "_top").value("RootTitle", "Home").value("Label", "top").rights("Admins,Editors,");
    // Parent=1 means record 0, one less than the value, whereas Child=3 and Sibling=2 mean records
    // 3 and 2 themselves.
    f.record(1).value("Type", "2").value("Child", "3").value("Sibling", "2").value("Parent", "1");
    f.value("Text", "Products").value("Url", "/products/").value("Target", "main").value("EventImage", "folder.gif");
    // RootTitle is given here on purpose: outside record 0 it must not reach the back link.
    f.value("Label", "products").value("DateNew", "2003-01-02").value("RootTitle", "not a root");
    f.record(2).value("Type", "1").value("Parent", "1").value("Text", "Contact").value("Url", "/contact.htm");
    // Records 3 to 5 have no Type line, which covers the case of an item that is no folder by
    // default.
    f.record(3).value("Child", "5").value("Sibling", "4").value("Parent", "2").value("Text", "Widgets");
    f.record(4).value("Parent", "2").value("Text", "Gadgets");
    f.record(5).value("Parent", "4").value("Text", "Bolts");
    return f;
}

Ref<Tree> treeAt(const std::string& path) {
    // Nothing is loaded yet; the tree only learns where its file is. The domain is what the
    // loader's access entries are expected to carry, and the data source matters to the test that
    // loads through the tree's own members.
    Ref<Tree> tree = make<Tree>();
    tree->setPhysicalPath(path);
    tree->setDomain("CORP");
    tree->setDataSource("QVE");
    return tree;
}

void load(Tree& tree, Variant from = Variant::omitted(), Variant maxLevel = Variant::omitted()) {
    // Calls the loader directly, without going through the tree's choice by data source. Omitted
    // arguments mean record 0 and the default depth limit.
    LoadItemsFromEditorFile(tree, from, maxLevel);
}

// One line per loaded item, in Items order: "ID:Text level=L parent=P
// child=C sibling=S".
std::string shape(const Tree& tree) {
    std::string out;
    const Ref<Items>& items = tree.loadedItems();
    // Items counts from 1, so the loop runs up to and including count(). The order of the lines is
    // the order in which the loader added the items, and the comparisons depend on it.
    for (int32_t i = 1; i <= items->count(); ++i) {
        const Ref<Item>& item = items->at(static_cast<size_t>(i));
        out += std::to_string(item->id()) + ":" + std::string(item->link()->text()) + " level=" + std::to_string(item->level()) +
               " parent=" + std::to_string(item->parentId()) + " child=" + std::to_string(item->childId()) +
               " sibling=" + std::to_string(item->siblingId()) + "\n";
    }
    return out;
}

class EditorFileLoader : public ::testing::Test {
protected:
    // Returns a tree that is ready but not loaded, so a test can still change its settings before
    // calling load.
    Ref<Tree> write(const EditorFile& f) {
        writeFile(path, f.text());
        return treeAt(path);
    }
    // Must stay above path: members are initialised in the order of declaration, and the
    // initialiser of path calls dir.file().
    TempDir dir;
    std::string path = dir.file("tree.qve");
};

TEST_F(EditorFileLoader, LoadsTheWholeExampleFromRecordZero) {
    Ref<Tree> tree = write(exampleFile());
    load(*tree);
    // The order is depth first: an item is followed by everything below it, and only then by its
    // sibling. So Bolts, below Widgets, comes before Gadgets, and Contact comes last. The parent
    // numbers are those of the file: Bolts shows 4 and hangs below record 3.
    EXPECT_EQ(shape(*tree),
              "0:Site map level=0 parent=-2 child=1 sibling=-2\n"
              "1:Products level=1 parent=1 child=3 sibling=2\n"
              "3:Widgets level=2 parent=2 child=5 sibling=4\n"
              "5:Bolts level=3 parent=4 child=-2 sibling=-2\n"
              "4:Gadgets level=2 parent=2 child=-2 sibling=-2\n"
              "2:Contact level=1 parent=1 child=-2 sibling=-2\n");
    EXPECT_TRUE(tree->loaded());
    EXPECT_EQ(tree->editorFileDate(), kFileDate);
    // The tree keeps the time of the file it read, and this compares it with what the file system
    // reports for the same path.
    EXPECT_EQ(tree->storedModificationTime(), posixFileSystem()->modificationTime(path));

    const Ref<Items>& items = tree->loadedItems();
    const Ref<Item>& root = tree->root();
    // The start item is the first one added, and root() gives that same object, not a copy of it.
    ASSERT_EQ(root, items->at(1));
    Ref<Item> products = items->at(2), widgets = items->at(3), bolts = items->at(4), gadgets = items->at(5),
              contact = items->at(6);
    // From here on the references between the items are checked, not the numbers: each link must
    // lead to the very object that Items holds.
    EXPECT_EQ(root->child(), products);
    EXPECT_EQ(products->parent(), root);
    EXPECT_EQ(products->sibling(), contact);
    EXPECT_EQ(contact->parent(), root);
    EXPECT_EQ(products->child(), widgets);
    EXPECT_EQ(widgets->sibling(), gadgets);
    EXPECT_EQ(widgets->child(), bolts);
    EXPECT_FALSE(root->parent());
    // Record 2 has no Sibling line, so the chain below the root ends with it.
    EXPECT_FALSE(contact->hasSibling());

    // Record 0 alone carries the back link: RootTitle, Url and Target.
    EXPECT_EQ(root->backLink()->text(), "Home");
    EXPECT_EQ(root->backLink()->href(), "/index.htm");
    EXPECT_EQ(root->backLink()->target(), "_top");
    EXPECT_EQ(products->backLink()->text(), "");

    EXPECT_EQ(products->link()->href(), "/products/");
    EXPECT_EQ(products->link()->target(), "main");
    EXPECT_EQ(products->link()->icon(), "folder.gif");
    EXPECT_EQ(products->shortCut(), "products");
    EXPECT_EQ(products->itemDate(), "2003-01-02");
    EXPECT_TRUE(root->likeAFolder());
    EXPECT_TRUE(products->likeAFolder());
    EXPECT_FALSE(contact->likeAFolder());  // Type 1
    EXPECT_FALSE(widgets->likeAFolder());  // no Type

    // "Admins,Editors," gives two entries; the comma at the end closes the second name and starts
    // no third. A failed count stops the test here, before entries()[1] is read below.
    ASSERT_EQ(root->acl()->count(), 2);
    for (const Ref<ACE>& ace : root->acl()->entries()) {
        EXPECT_EQ(ace->domain(), "CORP");
        // 0x80000000 does not fit in a signed 32-bit number, so the cast turns it into the lowest
        // int32_t, the form in which the mask is kept.
        EXPECT_EQ(ace->accessMask(), static_cast<int32_t>(0x80000000u));
        EXPECT_EQ(ace->aceType(), 1);
    }
    EXPECT_EQ(root->acl()->entries()[0]->trustee(), "Admins");
    EXPECT_EQ(root->acl()->entries()[1]->trustee(), "Editors");
    // Record 1 has no Rights line. Its list is empty, so entries are not inherited from the root.
    EXPECT_EQ(products->acl()->count(), 0);
}

TEST_F(EditorFileLoader, StartRecordAndDepthLimit) {
    struct Case {
        const char* name;
        // Both are passed on as Variants, because the loader has to cope with omitted, null and
        // text arguments as well as numbers.
        Variant from, maxLevel;
        const char* ids;          // IDs in Items order
        const char* levels;       // their levels
        int32_t parentId;         // the Parent item's ID, -1 when there is none
    };
    const Variant none = Variant::omitted();
    // The start argument is one above the record number: 4 starts at record 3, whose Parent=2
    // leads to record 1 as the parent. Levels count from the start item, so Bolts is at level 3 in
    // a full load and at level 0 when started with 6. INT32_MIN has its own row because taking one
    // from it would leave the 32-bit range.
    const Case cases[] = {
        {"depth 0: the start item alone", none, Variant(0), "0", "0", -1},
        {"depth 1: children, none of theirs", none, Variant(1), "0 1 2", "0 1 1", -1},
        {"depth 2", none, Variant(2), "0 1 3 4 2", "0 1 2 2 1", -1},
        {"negative depth is the default", none, Variant(-1), "0 1 3 5 4 2", "0 1 2 3 2 1", -1},
        {"depth that is no number is the default", none, Variant("deep"), "0 1 3 5 4 2", "0 1 2 3 2 1", -1},
        {"depth as text", none, Variant("1"), "0 1 2", "0 1 1", -1},
        {"from 2 is record 1, its siblings not loaded", Variant(2), none, "1 3 5 4", "0 1 2 1", 0},
        {"from 4 is record 3; parent from Parent minus one", Variant(4), none, "3 5", "0 1", 1},
        {"three levels deep comes out at level 0", Variant(6), none, "5", "0", 3},
        {"from 1 is record 0", Variant(1), none, "0 1 3 5 4 2", "0 1 2 3 2 1", -1},
        {"from 0 is record 0", Variant(0), none, "0 1 3 5 4 2", "0 1 2 3 2 1", -1},
        {"negative from is record 0", Variant(-7), none, "0 1 3 5 4 2", "0 1 2 3 2 1", -1},
        {"lowest from does not wrap", Variant(INT32_MIN), none, "0 1 3 5 4 2", "0 1 2 3 2 1", -1},
        {"from that is no number is record 0", Variant("top"), none, "0 1 3 5 4 2", "0 1 2 3 2 1", -1},
        {"from null is record 0", Variant::null(), Variant(1), "0 1 2", "0 1 1", -1},
        {"from as text", Variant(" 2 "), Variant(1), "1 3 4", "0 1 1", 0},
    };
    writeFile(path, exampleFile().text());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each row, since a second load into the same tree appends to its items.
        Ref<Tree> tree = treeAt(path);
        load(*tree, c.from, c.maxLevel);
        std::string ids, levels;
        const Ref<Items>& items = tree->loadedItems();
        for (int32_t i = 1; i <= items->count(); ++i) {
            const Ref<Item>& item = items->at(static_cast<size_t>(i));
            // The blank goes before every ID but the first, so that the text matches the table
            // without a trailing blank.
            ids += (i > 1 ? " " : "") + std::to_string(item->id());
            levels += (i > 1 ? " " : "") + std::to_string(item->level());
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(levels, c.levels);
        EXPECT_TRUE(tree->loaded());
        const Ref<Item>& start = tree->root();
        ASSERT_TRUE(start);
        // The start item's sibling is left out even where the record names one: record 1 has
        // Sibling=2, yet starting with 2 does not load Contact.
        EXPECT_FALSE(start->isSiblingLoaded());
        // Rows that start at record 0 expect no parent, so the checks of the parent item below do
        // not apply to them.
        if (c.parentId < 0) {
            EXPECT_FALSE(start->parent());
            continue;
        }
        // The parent: filled at level -1, not in Items, none of its links
        // followed; the start's ParentID is one more than the parent's ID.
        const Ref<Item>& parent = start->parent();
        ASSERT_TRUE(parent);
        EXPECT_EQ(parent->id(), c.parentId);
        // Starting with 4, for example, the start item keeps ParentID 2 from the file while its
        // parent item has ID 1.
        EXPECT_EQ(start->parentId(), c.parentId + 1);
        EXPECT_EQ(parent->level(), -1);
        EXPECT_TRUE(start->hasParent());
        EXPECT_FALSE(parent->child());
        EXPECT_FALSE(parent->isSiblingLoaded());
        // The parent is reachable from the start item alone. If it were in Items, it would be
        // counted as a loaded item.
        for (int32_t i = 1; i <= items->count(); ++i) EXPECT_NE(items->at(static_cast<size_t>(i)), parent);
    }
}

TEST_F(EditorFileLoader, ChildrenBeyondTheDepthLimitShowInHasChild) {
    Ref<Tree> tree = write(exampleFile());
    // A limit of 1 loads Products but not record 3 below it. Products keeps the ChildID 3 from the
    // file, and that number is enough for hasChild() while no reference has been set.
    load(*tree, Variant::omitted(), Variant(1));
    const Ref<Item>& products = tree->loadedItems()->at(2);
    EXPECT_TRUE(products->hasChild());
    EXPECT_FALSE(products->isChildLoaded());
    EXPECT_FALSE(products->child());
}

TEST_F(EditorFileLoader, AMissingFileGivesTheStartItemAlone) {
    struct Case {
        const char* name;
        Variant from;
        int32_t id;
    };
    // Variant(5) names record 4, by the same shift of one as in a file that exists.
    const Case cases[] = {{"record 0", Variant::omitted(), 0}, {"record 4", Variant(5), 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<Tree> tree = treeAt(dir.file("missing.qve"));
        // Set beforehand to show that a load which finds no file leaves the date of the tree
        // alone.
        tree->setEditorFileDate("kept");
        load(*tree, c.from);
        // A missing file raises no error: one item with the requested ID is made, and the tree
        // counts as loaded.
        ASSERT_EQ(tree->loadedItems()->count(), 1);
        const Ref<Item>& start = tree->root();
        EXPECT_EQ(start->id(), c.id);
        EXPECT_EQ(start->level(), 0);
        EXPECT_EQ(start->childId(), -2);
        EXPECT_EQ(start->parentId(), -2);
        EXPECT_EQ(start->link()->text(), "");
        EXPECT_EQ(start->link()->href(), "");
        EXPECT_EQ(start->backLink()->text(), "");
        EXPECT_TRUE(tree->loaded());
        EXPECT_EQ(tree->editorFileDate(), "kept");
        // With no file there is no time to store, so the value stays that of a default Date.
        EXPECT_EQ(tree->storedModificationTime(), Date{});
    }
}

// Each record is loaded at most once: numbers that lead back to a record
// already loaded end that chain.
TEST_F(EditorFileLoader, CyclesEnd) {
    struct Case {
        const char* name;
        EditorFile file;
        const char* shape;
        // The default of 1 starts at record 0. The last case gives 4 to start at record 3.
        int32_t from = 1;
    };
    std::vector<Case> cases;
    {
        EditorFile f;
        f.record(0).value("Child", "1");
        f.record(1).value("Sibling", "2").value("Text", "a");
        // Record 2 points back at record 1, which is loaded already, so the walk stops there. The
        // item still shows sibling=1, because the number is kept even when it is not followed.
        f.record(2).value("Sibling", "1").value("Text", "b");
        cases.push_back({"sibling chain that returns to its head", f,
                         "0: level=0 parent=-2 child=1 sibling=-2\n"
                         "1:a level=1 parent=-2 child=-2 sibling=2\n"
                         "2:b level=1 parent=-2 child=-2 sibling=1\n"});
    }
    {
        EditorFile f;
        f.record(0).value("Child", "1");
        // Record 1 counts as loaded before its own links are followed; otherwise it would be added
        // again below or beside itself.
        f.record(1).value("Child", "1").value("Sibling", "1").value("Text", "self");
        cases.push_back({"record that is its own child and sibling", f,
                         "0: level=0 parent=-2 child=1 sibling=-2\n"
                         "1:self level=1 parent=-2 child=1 sibling=1\n"});
    }
    {
        EditorFile f;
        f.record(0).value("Child", "1");
        f.record(1).value("Child", "2").value("Text", "a");
        // Child=1 leads up to an ancestor and is not followed, but Sibling=3 still is. Record 3
        // then names record 2, loaded by that time, and the walk ends with four items.
        f.record(2).value("Child", "1").value("Sibling", "3").value("Text", "b");
        f.record(3).value("Child", "2").value("Text", "c");
        cases.push_back({"children that climb back to an ancestor", f,
                         "0: level=0 parent=-2 child=1 sibling=-2\n"
                         "1:a level=1 parent=-2 child=2 sibling=-2\n"
                         "2:b level=2 parent=-2 child=1 sibling=3\n"
                         "3:c level=2 parent=-2 child=2 sibling=-2\n"});
    }
    {
        EditorFile f;
        // There is no record 0 in this file, which a start at another record does not need. Record
        // 4 names record 3 as its sibling, so the start record too must count as loaded.
        f.record(3).value("Child", "4").value("Text", "start");
        f.record(4).value("Sibling", "3").value("Text", "x");
        cases.push_back({"chain that returns to the start record", f,
                         "3:start level=0 parent=-2 child=4 sibling=-2\n"
                         "4:x level=1 parent=-2 child=-2 sibling=3\n", 4});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Overwrites the file of the case before; the new tree below then reads the new content.
        writeFile(path, c.file.text());
        Ref<Tree> tree = treeAt(path);
        load(*tree, Variant(c.from));
        EXPECT_EQ(shape(*tree), c.shape);
    }
}

// What a record's values make of an item: folder flag, numbers read from
// the front of a value, names in any case, sections that end early.
TEST_F(EditorFileLoader, RecordValues) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;  // the lines of record 1 (child of record 0)
        const char* shape;               // of record 1's item
        bool folder;
    };
    // Numbers are read from the front: "12abc" gives 12 and "abc" gives 0. 99999999999 is above
    // 2147483647, so the parent stays at -2. Type is compared as text, which is why "02" makes no
    // folder. Where a section ends early, the lines before that point count and the Type=2 after
    // it does not.
    const Case cases[] = {
        {"Type 2 is a folder", {"Type=2"}, "1: level=1 parent=-2 child=-2 sibling=-2\n", true},
        {"Type 02 is not", {"Type=02"}, "1: level=1 parent=-2 child=-2 sibling=-2\n", false},
        {"names in any case, blanks around = trimmed",
         {"TEXT = a", "pArEnT=1", "type=2"}, "1:a level=1 parent=1 child=-2 sibling=-2\n", true},
        {"leading number", {"Text=a", "Parent=12abc", "Sibling=-3"}, "1:a level=1 parent=12 child=-2 sibling=-3\n",
         false},
        {"no number reads 0", {"Text=a", "Parent=abc", "Child="}, "1:a level=1 parent=0 child=0 sibling=-2\n", false},
        {"number beyond 32 bits leaves the default", {"Text=a", "Parent=99999999999"},
         "1:a level=1 parent=-2 child=-2 sibling=-2\n", false},
        {"a name met twice ends the section", {"Text=a", "Parent=1", "text=b", "Type=2"},
         "1:a level=1 parent=1 child=-2 sibling=-2\n", false},
        {"a line without = ends the section", {"Text=a", "junk", "Type=2"},
         "1:a level=1 parent=-2 child=-2 sibling=-2\n", false},
        {"a comment line does not", {"Text=a", "; note", "Type=2"}, "1:a level=1 parent=-2 child=-2 sibling=-2\n",
         true},
        {"values keep their quotes", {"Text=\"a\""}, "1:\"a\" level=1 parent=-2 child=-2 sibling=-2\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorFile f;
        f.record(0).value("Child", "1");
        // Opens the section that the lines of the row go into; they are written raw so that
        // malformed ones reach the loader unchanged.
        f.record(1);
        for (const std::string& l : c.lines) f.line(l);
        writeFile(path, f.text());
        Ref<Tree> tree = treeAt(path);
        load(*tree);
        ASSERT_EQ(tree->loadedItems()->count(), 2);
        // A second tree that holds only the item of record 1, so that shape() prints its one line
        // without the line of record 0.
        Ref<Tree> one = make<Tree>();
        one->loadedItems()->add(tree->loadedItems()->at(2));
        EXPECT_EQ(shape(*one), c.shape);
        EXPECT_EQ(tree->loadedItems()->at(2)->likeAFolder(), c.folder);
    }
}

// Child and Sibling numbers that name no record give an empty item with
// that ID, and the chains below it end there.
TEST_F(EditorFileLoader, NumbersThatNameNoRecord) {
    EditorFile f;
    // There is no section for record 7. The item is made all the same, with no text and with its
    // IDs at -2.
    f.record(0).value("Child", "7");
    writeFile(path, f.text());
    Ref<Tree> tree = treeAt(path);
    load(*tree);
    EXPECT_EQ(shape(*tree),
              "0: level=0 parent=-2 child=7 sibling=-2\n"
              "7: level=1 parent=-2 child=-2 sibling=-2\n");
}

// A child's own Child and Sibling must be whole numbers to be followed; a
// sibling's are read from the front of the value.
TEST_F(EditorFileLoader, HowChildAndSiblingNumbersAreFollowed) {
    EditorFile f;
    f.record(0).value("Child", "1");
    // Record 1 is reached as a child. Its ChildID shows 5, but "5x" is no whole number, so record
    // 5 is not loaded below it. The blank after the 2 does no harm, and the walk goes on to record
    // 2.
    f.record(1).value("Child", "5x").value("Sibling", "2 ").value("Text", "a");
    // Record 2 is reached as a sibling, so the same "5x" is followed as 5 and "3;" as 3. That is
    // why record 5 appears after record 2, at level 2, and not after record 1.
    f.record(2).value("Child", "5x").value("Sibling", "3;").value("Text", "b");
    f.record(3).value("Text", "c");
    f.record(5).value("Text", "e");
    writeFile(path, f.text());
    Ref<Tree> tree = treeAt(path);
    load(*tree);
    EXPECT_EQ(shape(*tree),
              "0: level=0 parent=-2 child=1 sibling=-2\n"
              "1:a level=1 parent=-2 child=5 sibling=2\n"
              "2:b level=1 parent=-2 child=5 sibling=3\n"
              "5:e level=2 parent=-2 child=-2 sibling=-2\n"
              "3:c level=1 parent=-2 child=-2 sibling=-2\n");
}

TEST_F(EditorFileLoader, AccessLists) {
    struct Case {
        const char* name;
        std::string separator;
        std::string list;          // unscrambled
        // False leaves out the header, and with it the date that the tree needs as the key.
        bool withHeaderDate;
        std::vector<std::string> trustees;
    };
    // A comma ends a name, and so does the end of the list. In ", ,b" the first comma has no name
    // before it; the blank before the second is no name either and is kept, so the one trustee is
    // " b" with its leading blank.
    const Case cases[] = {
        {"two names after commas", ";", "a,b", true, {"a", "b"}},
        {"the tree's separator also ends a name", ";", "a;b;", true, {"a", "b"}},
        {"a separator of more than one character does not", "||", "a||b", true, {"a||b"}},
        {"blank names are kept for the next", ";", ", ,b", true, {" b"}},
        {"no key, no entries", ";", "a,b", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorFile f;
        if (c.withHeaderDate) f.header();
        // Scrambled with the date even without a header: the tree then has
        // no key to unscramble it.
        f.record(0).value("Rights", ScrambleRights(c.list, kFileDate));
        writeFile(path, f.text());
        Ref<Tree> tree = treeAt(path);
        // The separator belongs to the tree, not to the file, so the same list can split
        // differently from one tree to another.
        tree->setTextSeparator(c.separator);
        load(*tree);
        std::vector<std::string> trustees;
        for (const Ref<ACE>& ace : tree->root()->acl()->entries()) {
            trustees.push_back(ace->trustee());
            EXPECT_EQ(ace->domain(), "CORP");
        }
        EXPECT_EQ(trustees, c.trustees);
    }
}

TEST(RightsScrambler, IsItsOwnInverseWithTheFixedMask) {
    // The mask is part of the file format: pin it.
    EXPECT_EQ(kRightsMask, 0xA5);
    // Each byte is combined by exclusive or with a key byte and the mask: 0x61 with 0x31 gives
    // 0x50, and with 0xA5 gives 0xF5. Doing the same again restores 0x61, so one operation serves
    // both directions.
    EXPECT_EQ(ScrambleRights("ab", "1"), std::string({char(0x61 ^ 0x31 ^ 0xA5), char(0x62 ^ 0x31 ^ 0xA5)}));
    // The key repeats from its first character.
    EXPECT_EQ(ScrambleRights("abc", "12"),
              std::string({char(0x61 ^ 0x31 ^ 0xA5), char(0x62 ^ 0x32 ^ 0xA5), char(0x63 ^ 0x31 ^ 0xA5)}));
    const std::string list = "Admins,Web Editors;Sales,";
    const std::string scrambled = ScrambleRights(list, kFileDate);
    EXPECT_EQ(UnscrambleRights(scrambled, kFileDate), list);
    EXPECT_NE(UnscrambleRights(scrambled, "another date"), list);
    // 7-bit text and key scramble to bytes that a file line keeps.
    for (char ch : scrambled) EXPECT_GE(static_cast<unsigned char>(ch), 0x80);
    // Text and key below 0x80 leave the top bit clear and the mask sets it, so no scrambled byte
    // can be a CR, an LF or a blank.
    EXPECT_TRUE(isStorableRights(scrambled));
    EXPECT_EQ(UnscrambleRights("", kFileDate), "");
    EXPECT_EQ(UnscrambleRights(scrambled, ""), "");
    EXPECT_EQ(ScrambleRights(list, ""), "");
    // A line break would split the value over two lines of the file, and blanks at either end
    // would not survive the trimming around the equals sign. Such texts count as not storable.
    EXPECT_FALSE(isStorableRights("a\r\nb"));
    EXPECT_FALSE(isStorableRights(" a"));
    EXPECT_FALSE(isStorableRights("a "));
}

TEST_F(EditorFileLoader, RunsThroughTheTreeForDataSourceQve) {
    Ref<Tree> tree = write(exampleFile());
    // RootItem loads on first use, through the late-bound interface too.
    Ref<Object> root = tree->get("RootItem").toObject();
    EXPECT_EQ(root, Ref<Object>(tree->root()));
    // Asking for RootItem has loaded the whole example, so all six items are there without a call
    // to load.
    EXPECT_EQ(tree->loadedItems()->count(), 6);
    // A second load appends; the format is never written or searched.
    tree->call("LoadItems", {Variant(2), Variant(0)});
    // Start 2 with depth 0 adds record 1 alone to the six items. root() then gives the start item
    // of the latest load, whose ID is 1.
    EXPECT_EQ(tree->loadedItems()->count(), 7);
    EXPECT_EQ(tree->root()->id(), 1);
    const std::string before = exampleFile().text();
    EXPECT_TRUE(tree->saveItems().isEmpty());
    // "products" is the Label of record 1, so a search by shortcut would have something to find.
    // The count that stays at 7 shows that no load came of it.
    std::string shortCut = "products";
    Variant maxLevel = Variant::omitted();
    tree->loadItemsFromShortCut(shortCut, maxLevel);
    EXPECT_EQ(tree->loadedItems()->count(), 7);
    // Compares the whole file with the text it was written from, so a save that changed even one
    // byte would show.
    EXPECT_EQ(posixFileSystem()->readWhole(path), before);
}

// Generated files: a long sibling chain and a deep child chain load in a
// loop, not by recursion, and free again without recursion.
TEST_F(EditorFileLoader, LongChainsAndDeepTrees) {
    struct Case {
        const char* name;
        const char* link;  // "Sibling" or "Child"
        // Counts record 0 as well: 1,000,000 records are record 0 and a chain of 999,999 below it.
        int32_t records;
        Variant maxLevel;
        int32_t loaded;
    };
    // The default limit lets levels 0 to 100 through, which makes 101 items out of 150 records.
    // INT32_MAX as the limit also checks that comparing a level with the highest possible number
    // does not overflow.
    const Case cases[] = {
        {"1,000,000 siblings", "Sibling", 1000000, Variant::omitted(), 1000000},
        {"a chain 150 deep stops at the default limit", "Child", 150, Variant::omitted(), 101},
        {"a chain 200,000 deep with no real limit", "Child", 200000, Variant(INT32_MAX), 200000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built as one string, without EditorFile and without a header, since neither a date nor
        // rights are needed here.
        std::string text = "[LID0]\r\nChild=1\r\n";
        for (int32_t n = 1; n < c.records; ++n) {
            text += "[LID" + std::to_string(n) + "]\r\nText=i\r\n";
            // The last record gets no link, so the chain ends at a record that exists and the
            // count matches exactly.
            if (n + 1 < c.records) text += std::string(c.link) + "=" + std::to_string(n + 1) + "\r\n";
        }
        writeFile(path, text);
        Ref<Tree> tree = treeAt(path);
        load(*tree, Variant::omitted(), c.maxLevel);
        // Record 0 plus the records of the chain.
        ASSERT_EQ(tree->loadedItems()->count(), c.loaded);
        const Ref<Item>& last = tree->loadedItems()->at(static_cast<size_t>(c.loaded));
        // The records form a single chain in rising order, so the item at position n has ID n - 1.
        EXPECT_EQ(last->id(), c.loaded - 1);
        // Each Child link goes one level down, so level and ID are equal. Siblings all stay at
        // level 1, below record 0.
        EXPECT_EQ(last->level(), std::string(c.link) == "Child" ? c.loaded - 1 : 1);
    }
}

// The walk keeps its own stack: a chain a few thousand deep loads on a
// thread whose stack could not hold one frame per level.
TEST_F(EditorFileLoader, DeepTreeOnASmallStack) {
    std::string text;
    const int32_t depth = 20000;
    // The last section, number 19999, names record 20000, which has no section. It still yields an
    // empty item, hence the count of depth + 1 at the end.
    for (int32_t n = 0; n < depth; ++n)
        text += "[LID" + std::to_string(n) + "]\r\nChild=" + std::to_string(n + 1) + "\r\n";
    writeFile(path, text);
    Ref<Tree> tree = treeAt(path);
    // The thread function takes a single pointer, so the tree and the limit travel together. The
    // tree is a plain pointer, as the Ref above keeps it alive until after the join.
    struct Job {
        Tree* tree;
        int32_t depth;
    } job{tree.get(), depth};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 256 KiB shared by 20,000 levels is about 13 bytes a level, too little for a call frame each.
    // A loader that called itself for each child would overrun this stack.
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    // Captures nothing, because only such a lambda converts to the plain function pointer that
    // pthread_create takes.
    auto run = [](void* p) -> void* {
        auto* j = static_cast<Job*>(p);
        load(*j->tree, Variant::omitted(), Variant(j->depth));
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, &job), 0);
    // The job and the tree are locals of this test, so the thread has to be finished before either
    // goes away and before the count is read.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(tree->loadedItems()->count(), depth + 1);
}

}  // namespace
}  // namespace qv
