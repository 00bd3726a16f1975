/*
 * Follows a menu item between its stored form and the object in memory. A text line is cut into a
 * record of nine columns, or a database row is added to one column by column, and the record then
 * fills an item. Formatting goes the other way, from item to line. The tests set out which columns
 * count as missing, how a value that cannot be used is passed over while the rest is still
 * applied, and that a formatted line survives the trip through a record and back.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/tree/item_record.h"
#include "text_store_support.h"

namespace qv {
namespace {

using R = ItemRecord;

// The record's names and values in column order, "missing" for absent ones.
std::vector<std::string> columnsOf(const ItemRecord& record) {
    std::vector<std::string> out;
    std::string scratch;
    for (size_t c = 0; c < R::kColumnCount; ++c) {
        auto column = static_cast<R::Column>(c);
        // The value is copied into a string of its own before the next call gets the same scratch
        // buffer.
        out.push_back(record.has(column) ? std::string(record.text(column, scratch)) : "missing");
    }
    return out;
}

// If the last piece is empty it is dropped, so "1;Text;;" has three columns, not four, and an
// empty line has none. Empty pieces further forward count as present and empty, which differs from
// missing. Pieces after the ninth are ignored. Separators match whole and from the left: with
// ";;", the line "1;;;x" gives "1" and ";x".
TEST(ParseTextRecord, CutsAtEveryWholeSeparator) {
    const std::string m = "missing";
    struct Case {
        std::string line, separator;
        std::vector<std::string> columns;
    } cases[] = {
        {"0;Root Title", ";", {"0", "Root Title", m, m, m, m, m, m, m}},
        {"", ";", {m, m, m, m, m, m, m, m, m}},
        {"1;Text;;", ";", {"1", "Text", "", m, m, m, m, m, m}},
        {"2;Products;/products/index.htm;main;folder.gif;products;;YES;Sales,Staff,;",
         ";",
         {"2", "Products", "/products/index.htm", "main", "folder.gif", "products", "", "YES", "Sales,Staff,"}},
        {"1;a;b;c;d;e;f;g;h;i;j;k;", ";", {"1", "a", "b", "c", "d", "e", "f", "g", "h"}},
        // The ninth piece ends with the last separator: dropped as the last piece.
        {"0;a;b;c;d;e;f;g;", ";", {"0", "a", "b", "c", "d", "e", "f", "g", m}},
        {"0;a;b;c;d;e;f;g;;", ";", {"0", "a", "b", "c", "d", "e", "f", "g", ""}},
        {" 1 ; x ", ";", {" 1 ", " x ", m, m, m, m, m, m, m}},
        {"1||a|b||c||", "||", {"1", "a|b", "c", m, m, m, m, m, m}},
        {"1;;;x", ";;", {"1", ";x", m, m, m, m, m, m, m}},
        {std::string("1;\0x;\xff", 6), ";", {"1", std::string("\0x", 2), "\xff", m, m, m, m, m, m}},
        {";;;", ";", {"", "", "", m, m, m, m, m, m}},
        // Pieces and separators on both sides of 16-byte steps.
        {std::string(15, 'a') + ";" + std::string(16, 'b') + ";c", ";", {std::string(15, 'a'), std::string(16, 'b'), "c", m, m, m, m, m, m}},
        {"0123456789abcdef", ";", {"0123456789abcdef", m, m, m, m, m, m, m, m}},
        {"0123456789abcdef;", ";", {"0123456789abcdef", m, m, m, m, m, m, m, m}},
        {"1\t" + std::string(29, 'x') + "\t" + std::string(20, 'y') + "\tz", "\t",
         {"1", std::string(29, 'x'), std::string(20, 'y'), "z", m, m, m, m, m}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ItemRecord record;
        parseTextRecord(record, c.line, c.separator);
        EXPECT_EQ(columnsOf(record), c.columns);
    }
}

TEST(ParseTextRecord, LineOfAMillionSeparatorsStopsAtTheNinth) {
    // A million separators would make over a million pieces, but the record stays at its nine
    // columns, all present and empty.
    std::string line(1000000, ';');
    ItemRecord record;
    parseTextRecord(record, line, ";");
    EXPECT_EQ(record.count(), 9u);
    EXPECT_EQ(columnsOf(record), std::vector<std::string>(9, ""));
}

TEST(ItemRecord, NamesIgnoreCaseAndMissingNamesFail) {
    ItemRecord record;
    // Only the first two columns are present, so asking for the third must fail. The error names
    // the key in capitals, however the other lookups spell it.
    parseTextRecord(record, "3;x", ";");
    EXPECT_TRUE(record.has("qvLevel"));
    EXPECT_EQ(record.value("QvText").toText(), "x");
    Error e = testing::errorOf([&] { record.value(R::kHref); });
    EXPECT_EQ(e.code(), 5u);
    EXPECT_EQ(e.description(), "Invalid procedure call or argument: no entry under the key 'QVHREF'");

    ItemRecord row;
    row.addColumn("qvlevel", Variant(int32_t(2)));
    // A row may bring columns beyond the nine known names. They are kept and counted beside the
    // known ones.
    row.addColumn("Extra", Variant("e"));
    EXPECT_EQ(row.toI4(R::kLevel), 2);
    EXPECT_EQ(row.columns().count(), 2u);
    // Case does not make a new name, so this collides with the "qvlevel" added above.
    EXPECT_EQ(testing::errorOf([&] { row.addColumn("QVLEVEL", Variant()); }).code(), 457u);
}

// Runs a text line through both steps, parsing and filling, against a tree that supplies the
// separator and the domain for new access entries. Tests change the tree first and then call fill.
class FillItem : public ::testing::Test {
protected:
    // The id comes from the caller, here 7, as the line holds none. Passing an existing item shows
    // which of its old values survive.
    Ref<Item> fill(const std::string& line, Ref<Item> item = make<Item>()) {
        ItemRecord record;
        parseTextRecord(record, line, tree->textSeparator());
        fillItemFromRecord(*tree, *item, 7, record, arena, buffer);
        return item;
    }
    std::vector<std::string> trustees(const Item& item) {
        std::vector<std::string> out;
        for (const Ref<ACE>& ace : item.acl()->entries()) out.push_back(ace->trustee());
        return out;
    }
    Ref<Tree> tree = make<Tree>();
    ObjectArena arena;
    std::string buffer;
};

TEST_F(FillItem, LineOfANewFileGivesLevelAndTextOnly) {
    Ref<Item> item = fill("0;Root Title");
    EXPECT_EQ(item->id(), 7);
    EXPECT_EQ(item->level(), 0);
    EXPECT_EQ(item->link()->text(), "Root Title");
    EXPECT_EQ(item->link()->href(), "");
    EXPECT_EQ(item->link()->target(), "");
    EXPECT_EQ(item->link()->icon(), "");
    EXPECT_FALSE(item->likeAFolder());
    EXPECT_EQ(item->acl()->count(), 0);
}

TEST_F(FillItem, SetsEveryMember) {
    tree->setDomain("CORP");
    // All nine columns are present. The last ";" ends the access column and the comma before it
    // ends the list, so neither adds a name.
    Ref<Item> item = fill("2;Products;/products/index.htm;main;folder.gif;products;2024-01-02;YES;Sales,Staff,;");
    EXPECT_EQ(item->level(), 2);
    EXPECT_EQ(item->link()->text(), "Products");
    EXPECT_EQ(item->link()->href(), "/products/index.htm");
    EXPECT_EQ(item->link()->target(), "main");
    EXPECT_EQ(item->link()->icon(), "folder.gif");
    EXPECT_EQ(item->shortCut(), "products");
    EXPECT_EQ(item->itemDate(), "2024-01-02");
    EXPECT_TRUE(item->likeAFolder());
    ASSERT_EQ(trustees(*item), (std::vector<std::string>{"Sales", "Staff"}));
    for (const Ref<ACE>& ace : item->acl()->entries()) {
        EXPECT_EQ(ace->domain(), "CORP");
        // The same mask and type that the registry gives to names from its ACL lines.
        EXPECT_EQ(ace->accessMask(), static_cast<int32_t>(0x80000000u));
        EXPECT_EQ(ace->aceType(), 1);
    }
}

// Halves round to the even neighbour, so 1.5 and 2.5 both give 2. 2147483648 is one more than a
// 32-bit level can hold, so the level stays at the new item's 0. Only the exact text YES sets the
// folder flag: neither lower case nor a blank after it will do.
TEST_F(FillItem, FailingStepsLeaveTheirMemberAndTheRestRuns) {
    struct Case {
        std::string line;
        int32_t level;
        bool likeAFolder;
        std::string text;
    } cases[] = {
        {"abc;Text", 0, false, "Text"},
        {"1.5;Half", 2, false, "Half"},
        {"2.5;Half", 2, false, "Half"},
        {" 3 ;Spaces", 3, false, "Spaces"},
        {"2147483648;Big", 0, false, "Big"},
        {"1;t;;;;;;yes;", 1, false, "t"},
        {"1;t;;;;;;YES ;", 1, false, "t"},
        {"1;t;;;;;;YES;", 1, true, "t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Ref<Item> item = fill(c.line);
        EXPECT_EQ(item->level(), c.level);
        EXPECT_EQ(item->likeAFolder(), c.likeAFolder);
        EXPECT_EQ(item->link()->text(), c.text);
    }
    // A level that is not a number keeps the level the item had.
    Ref<Item> item = make<Item>();
    item->setLevel(5);
    EXPECT_EQ(fill("x;Keeps", item)->level(), 5);
}

TEST_F(FillItem, ReplacesTheLinkSoMissingValuesReadEmpty) {
    Ref<Item> item = make<Item>();
    // The line has no third column, so the old address could only disappear because the whole link
    // is replaced.
    item->link()->setHref("/old");
    fill("1;New", item);
    EXPECT_EQ(item->link()->href(), "");
}

TEST_F(FillItem, AccessTextNames) {
    // Names are cut at commas, and those that are empty or blank are dropped. The others keep
    // their blanks, as in " Sales". A ";" stays inside a name when the tree's separator is "|",
    // and a single "|" does when the separator is "||".
    struct Case {
        std::string separator, acl;
        std::vector<std::string> trustees;
    } cases[] = {
        {";", "Sales,Staff,", {"Sales", "Staff"}},
        {";", "Sales,,Staff,", {"Sales", "Staff"}},
        {";", ", ,Sales,", {" Sales"}},
        {";", "  ,", {}},
        {";", "Sales", {"Sales"}},
        {";", " Sales ,Staff", {" Sales ", "Staff"}},
        {"|", "Sales;Staff,", {"Sales;Staff"}},
        {"||", "Sales|Staff,", {"Sales|Staff"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.separator + " " + c.acl);
        tree->setTextSeparator(c.separator);
        const std::string& s = c.separator;
        // The seven separators after the text leave six columns empty and put the list in the
        // ninth.
        Ref<Item> item = fill("1" + s + "t" + s + s + s + s + s + s + s + c.acl + s);
        EXPECT_EQ(trustees(*item), c.trustees);
    }
}

TEST_F(FillItem, DatabaseRowValues) {
    tree->setDomain("D");
    // Database values arrive typed and may be null, unlike the pieces of a text line. Numbers are
    // converted: 2.5 rounds to level 2, and 42 becomes the text "42".
    ItemRecord row;
    row.addColumn("QVLEVEL", Variant(2.5));
    row.addColumn("QVTEXT", Variant(int32_t(42)));
    row.addColumn("QVHREF", Variant::null());
    row.addColumn("QVSHORTCUT", Variant::null());
    row.addColumn("QVLIKEAFOLDER", Variant::null());
    // Here ";" does divide the names, since it is the separator of a tree that has not set
    // another.
    row.addColumn("QVACL", Variant("Sales;Staff"));
    Ref<Item> item = make<Item>();
    item->setShortCut("kept");
    ObjectArena arena;
    std::string buffer;
    fillItemFromRecord(*tree, *item, 3, row, arena, buffer);
    EXPECT_EQ(item->level(), 2);
    EXPECT_EQ(item->link()->text(), "42");
    EXPECT_EQ(item->link()->href(), "");
    // A null leaves the item's own short cut untouched. The null address above reads empty for
    // another reason: the link is new.
    EXPECT_EQ(item->shortCut(), "kept");
    EXPECT_FALSE(item->likeAFolder());
    EXPECT_EQ(trustees(*item), (std::vector<std::string>{"Sales", "Staff"}));
}

TEST(FormatItemLine, WritesEveryValueFollowedByTheSeparator) {
    Ref<Item> item = make<Item>();
    // Nine values, each followed by the separator: the level 0 and eight empty ones. A folder flag
    // that is off is written as nothing, not as NO.
    EXPECT_EQ(formatItemLine(item.get(), ";"), "0;;;;;;;;;");
    item->setLevel(-3);
    item->link()->setText("T");
    item->link()->setHref("H");
    item->link()->setTarget("G");
    item->link()->setIcon("I");
    item->setShortCut("S");
    item->setItemDate("D");
    item->setLikeAFolder(true);
    // Only the trustee goes into the line. The domains X and Y are lost, and a later read takes
    // the domain from the tree.
    item->acl()->add("Sales", "X", 0, 0);
    item->acl()->add("Staff", "Y", 0, 0);
    EXPECT_EQ(formatItemLine(item.get(), ";"), "-3;T;H;G;I;S;D;YES;Sales,Staff,;");
    EXPECT_EQ(formatItemLine(item.get(), "<>"), "-3<>T<>H<>G<>I<>S<>D<>YES<>Sales,Staff,<>");
}

TEST(FormatItemLine, EmptiedLinkOrAclFails) {
    Ref<Item> noLink = make<Item>();
    // A new item has a link and a list of its own, so the missing object must be set on purpose.
    // Formatting then raises error 91 instead of writing a shortened line.
    noLink->setLink(nullptr);
    Ref<Item> noAcl = make<Item>();
    noAcl->setAcl(nullptr);
    for (const Ref<Item>& item : {noLink, noAcl}) {
        Error e = testing::errorOf([&] { formatItemLine(item.get(), ";"); });
        EXPECT_EQ(e.code(), 91u);
    }
}

TEST(FormatItemLine, RoundTripsThroughARecord) {
    Ref<Tree> tree = make<Tree>();
    Ref<Item> item = make<Item>();
    item->setLevel(4);
    item->link()->setText("Text with spaces");
    item->link()->setHref("/a/b.htm?x=1&y=2");
    item->link()->setTarget("_blank");
    item->link()->setIcon("i.gif");
    item->setShortCut("sc");
    item->setItemDate("2001-02-03");
    item->setLikeAFolder(true);
    item->acl()->add("Sales", "", 0, 0);
    // The blank in front belongs to the name and has to survive the trip.
    item->acl()->add(" Staff", "", 0, 0);
    std::string line = formatItemLine(item.get(), ";");
    ItemRecord record;
    parseTextRecord(record, line, ";");
    Ref<Item> back = make<Item>();
    ObjectArena arena;
    std::string buffer;
    fillItemFromRecord(*tree, *back, 1, record, arena, buffer);
    // Comparing the two lines covers all nine values at once, since each has its fixed place in
    // the text.
    EXPECT_EQ(formatItemLine(back.get(), ";"), line);
    EXPECT_EQ(back->acl()->count(), 2);
}

}  // namespace
}  // namespace qv
