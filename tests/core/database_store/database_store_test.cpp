// The database store (loader, shortcut lookup, saver) on real databases:
// SQLite through its ODBC driver always, PostgreSQL when QV_PG_CONNECT
// holds a connection string. Trees are driven through Tree.LoadItems,
// LoadItemsFromShortCut and SaveItems, as pages drive them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/tree/stored_version.h"
#include "core/tree/tree.h"
#include "platform/automation/component_registry.h"
#include "platform/data/connection.h"
#include "platform/data/data_components.h"
#include "platform/data/recordset.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tree_shape.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// SetUp puts this path straight into the ODBC connection string as the Driver value, so the SQLite
// tests need the library at exactly this place and no driver name registered with the ODBC
// manager.
constexpr const char* kSqliteDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
// Some tests derive other tables from this text with replaceAll, which changes nothing when its
// pattern is absent. Keep the exact spelling of "QVLEVEL INTEGER" and of "QVDATE VARCHAR(50), "
// and "QVICON VARCHAR(50), ", comma and blank included, or those tests silently run on the full
// table.
constexpr const char* kColumns =
    "QVITEMID INTEGER, QVLEVEL INTEGER, QVTEXT VARCHAR(200), QVHREF VARCHAR(200), QVTARGET VARCHAR(50), "
    "QVICON VARCHAR(50), QVSHORTCUT VARCHAR(50), QVDATE VARCHAR(50), QVLIKEAFOLDER VARCHAR(10), QVACL VARCHAR(200)";
// The order is that of the fields in an item line, since insert pairs them by position. QVITEMID
// is left out because insert numbers the rows itself.
constexpr const char* kItemColumns[] = {"QVLEVEL",    "QVTEXT", "QVHREF",        "QVTARGET", "QVICON",
                                        "QVSHORTCUT", "QVDATE", "QVLIKEAFOLDER", "QVACL"};

// Rows in the order of the item line: level;text;href;target;icon;
// shortcut;date;likeafolder;acl. An empty or missing value is NULL, "" is
// the empty text. QVITEMID numbers the rows from 0 when the first is a
// back-link row, from 1 otherwise.
const std::vector<std::string> kExample = {
    "-1;Home;/default.htm;_top",
    "0;Site map",
    "1;Products;/products/;main;;products;;YES;Sales,Staff,",
    "2;Widgets;/products/widgets.htm;main",
    "1;Contact;/contact.htm;main;;contact",
};
// What shape() gives for a whole load of kExample. The numbers are row positions after the
// back-link row, and -2 stands for no such item: Products is row 2, its first child is row 3 and
// its next sibling is row 4.
const char* const kExampleShape =
    "1 Site map parent=-2 child=2 sibling=-2\n"
    "2 Products parent=1 child=3 sibling=4\n"
    "3 Widgets parent=2 child=-2 sibling=-2\n"
    "4 Contact parent=1 child=-2 sibling=-2\n";
// kExample as rows() reads it back. The back-link row comes first with number 0 and level -1, and
// the comma after the last trustee is part of the stored text. Tests compare with this both after
// a successful save and after a failed one, so it must change together with kExample.
const std::vector<std::string> kExampleRows = {
    "0|-1|Home|/default.htm|_top|<null>|<null>|<null>|<null>|<null>",
    "1|0|Site map|<null>|<null>|<null>|<null>|<null>|<null>|<null>",
    "2|1|Products|/products/|main|<null>|products|<null>|YES|Sales,Staff,",
    "3|2|Widgets|/products/widgets.htm|main|<null>|<null>|<null>|<null>|<null>",
    "4|1|Contact|/contact.htm|main|<null>|contact|<null>|<null>|<null>",
};

// Each code is 0x80040000 plus the number shown in the message: 0x44D is 1101, 0x44F is 1103 and
// 0x4B1 is 1201.
constexpr uint32_t kLoadError = 0x8004044D, kShortCutError = 0x8004044F, kSaveError = 0x800404B1;

using testing::errorOf;
using testing::shape;

// The error of a store: its number, source, fixed text and a cause after it.
void expectStoreError(const Error& e, uint32_t code, const std::string& fixedText) {
    EXPECT_EQ(e.code(), code) << e.description();
    EXPECT_EQ(e.source(), "Quorvel.Tree");
    // Only the beginning is compared, because the cause that follows comes from the database or
    // driver and differs between them. A description shorter than the fixed text makes substr
    // return less, which fails the comparison rather than throwing.
    EXPECT_EQ(e.description().substr(0, fixedText.size()), fixedText) << e.description();
    EXPECT_GT(e.description().size(), fixedText.size()) << "no cause after the fixed text";
}

// Replaces from left to right. `from` must not be empty: an empty text is found at every position
// and the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement may contain what it replaces.
    // Doubling the quote in "O'Neil" finds it at 1, writes two quotes and continues at 3;
    // continuing at 1 would double quotes forever.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

struct Backend {
    const char* name;
};
// GoogleTest finds this function by argument-dependent lookup and prints the parameter by name in
// its messages instead of as raw bytes.
void PrintTo(const Backend& b, std::ostream* os) { *os << b.name; }

// Runs every test once for each backend on a table of its own. admin_ prepares and inspects that
// table, while the trees under test get only the connection string, so what rows() reads is what a
// save left behind for others to see.
class DatabaseStore : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        registerDataComponents(ComponentRegistry::instance());
        if (isPostgres()) {
            const char* cs = std::getenv("QV_PG_CONNECT");
            if (!cs || !*cs)
                GTEST_SKIP() << "NOTICE: PostgreSQL database-store tests skipped: QV_PG_CONNECT is not set "
                                "(scripts/postgres.sh start DIR)";
            connect_ = cs;
        } else {
            // Each SQLite test has its own database file in its own folder, so nothing carries
            // over from one test to the next.
            folder_ = std::make_unique<qv::testing::TempFolder>("qv-db-store");
            connect_ = std::string("Driver=") + kSqliteDriver + ";Database=" + folder_->file("menu.db");
        }
        // One table per test: PostgreSQL tests share one database with
        // other test programs running at the same time.
        // (PostgreSQL cuts names at 63 characters.)
        table_ = "qvt_";
        // The cut keeps the table name at 47 characters at most (4 + 40 + 3), which leaves room
        // for the suffixes that some tests add, such as "_v_add", below the limit of 63. Test
        // names that agree in their first 40 characters would get the same table. Lower case
        // matters because PostgreSQL folds unquoted names to it.
        for (char c : std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).substr(0, 40))
            table_ += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
        table_ += isPostgres() ? "_pg" : "_sq";
        admin_ = make<Connection>();
        admin_->open(connect_);
        // A run that ended before its TearDown may have left the table in a database that outlives
        // the test.
        exec("DROP TABLE IF EXISTS " + table_);
    }
    // GoogleTest calls this even when SetUp skipped the test, and then admin_ is still null and
    // there is no table to drop.
    void TearDown() override {
        if (admin_ && admin_->isOpen()) {
            // A failing drop must not stop the clean-up below it, nor turn a test that has already
            // given its result into a failed one.
            try {
                exec("DROP TABLE IF EXISTS " + table_);
            } catch (const Error&) {
            }
        }
        // The connection goes before the folder, which holds the SQLite file that the connection
        // has open.
        admin_ = nullptr;
        folder_.reset();
    }

    bool isPostgres() const { return std::string(GetParam().name) == "postgres"; }
    void exec(const std::string& sql) { admin_->execute(sql); }
    // `sql` with %t standing for this test's table.
    std::string sql(const std::string& text) const { return replaceAll(text, "%t", table_); }

    void createTable(const std::string& columns = kColumns) { exec("CREATE TABLE " + table_ + " (" + columns + ")"); }
    // Adds one row for each line. A line may stop after any field, and the columns it doesn't
    // reach become NULL.
    void insert(const std::vector<std::string>& lines) {
        int32_t id = !lines.empty() && lines[0].rfind("-1;", 0) == 0 ? 0 : 1;
        for (const std::string& line : lines) {
            std::string values = std::to_string(id++);
            size_t from = 0;
            for (size_t column = 0; column < std::size(kItemColumns); ++column) {
                // `from` is the start of the next field, and line.size() + 1 marks a line that is
                // used up. In "0;Site map" (10 characters) the first field ends at 1 and the
                // second starts at 2 and has no semicolon after it, so `from` becomes 11 and the
                // other seven columns are NULL. A line that ends in a semicolon leaves `from`
                // equal to the size, which is still a valid, empty field.
                size_t end = from > line.size() ? std::string::npos : line.find(';', from);
                std::string v = from > line.size() ? "" : line.substr(from, end == std::string::npos ? end : end - from);
                from = end == std::string::npos ? line.size() + 1 : end + 1;
                // Every value goes in as a quoted text, the level too. An INTEGER column converts
                // it, and a VARCHAR level column keeps it as text, so the same lines serve both
                // kinds of table.
                values += ", " + (v.empty() ? "NULL" : v == "\"\"" ? "''" : "'" + replaceAll(v, "'", "''") + "'");
            }
            // Naming the columns lets the same lines fill a table that has a further column, such
            // as QVTREE in the view test, which then stays NULL.
            exec("INSERT INTO " + table_ + " (QVITEMID, QVLEVEL, QVTEXT, QVHREF, QVTARGET, QVICON, QVSHORTCUT, QVDATE, "
                 "QVLIKEAFOLDER, QVACL) VALUES (" + values + ")");
        }
    }
    void createTable(const std::vector<std::string>& lines) {
        createTable();
        insert(lines);
    }

    // The stored rows, ordered by QVITEMID: values joined by "|", null as
    // "<null>".
    std::vector<std::string> rows() {
        // Reads through admin_ and not through a tree, so the result does not depend on the loader
        // that the tests check. The columns come in table order, which means that a table created
        // with other columns gives lines of another form.
        auto rs = make<Recordset>();
        rs->setActiveConnection(admin_);
        rs->setSource("SELECT * FROM " + table_ + " ORDER BY QVITEMID");
        rs->open();
        std::vector<std::string> out;
        for (; !rs->eof(); rs->moveNext()) {
            std::string line;
            for (size_t i = 0; i < rs->fieldCount(); ++i) {
                Variant v = rs->value(i);
                line += (i ? "|" : "") + (v.isNull() ? std::string("<null>") : v.toText());
            }
            out.push_back(line);
        }
        rs->close();
        return out;
    }

    // A fresh tree that has loaded nothing yet. The loader builds the hierarchy from the order of
    // the rows, so the select needs its ORDER BY. A save runs the clean string to empty the table
    // and adds its rows through the add string's query. The name "Menu" is what the expected error
    // texts quote.
    Ref<Tree> tree(const std::string& select = "SELECT * FROM %t ORDER BY QVITEMID") {
        Ref<Tree> t = make<Tree>();
        t->setName("Menu");
        t->setDataSource("ODBC");
        t->setConnectString(connect_);
        t->setSqlSelectString(sql(select));
        t->setSqlCleanString(sql("DELETE FROM %t"));
        t->setSqlAddString(sql("SELECT * FROM %t"));
        return t;
    }
    static void load(Tree& t, Variant from = Variant::omitted(), Variant maxLevel = Variant::omitted()) {
        t.loadItems(from, maxLevel);
    }
    static void loadShortCut(Tree& t, std::string shortCut, Variant maxLevel = Variant::omitted()) {
        t.loadItemsFromShortCut(shortCut, maxLevel);
    }

    std::unique_ptr<qv::testing::TempFolder> folder_;
    std::string connect_, table_;
    Ref<Connection> admin_;
};

// ---------------------------------------------------------------- version

TEST_P(DatabaseStore, StoredVersionIsStableAndFollowsEveryRowChange) {
    createTable(kExample);
    const std::string first = storedVersion(*tree());
    // The version is compared between separate Tree objects, so it has to follow from the stored
    // rows and not from the object that asks.
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(storedVersion(*tree()), first);
    // The changes add up: each one runs on the table that the one before it left, and its version
    // must differ from every version seen so far, not just from the previous one.
    const char* changes[] = {
        "UPDATE %t SET QVTEXT = 'Shop' WHERE QVITEMID = 2",     // a value
        "UPDATE %t SET QVTEXT = '' WHERE QVITEMID = 2",         // null and the empty text differ
        "UPDATE %t SET QVHREF = '/home' WHERE QVITEMID = 0",    // the back link
        "UPDATE %t SET QVLEVEL = 1 WHERE QVITEMID = 3",         // the shape
        "DELETE FROM %t WHERE QVITEMID = 4",                    // a row
    };
    std::vector<std::string> seen{first};
    for (const char* change : changes) {
        SCOPED_TRACE(change);
        exec(sql(change));
        const std::string version = storedVersion(*tree());
        for (const std::string& before : seen) EXPECT_NE(version, before);
        seen.push_back(version);
    }
}

// ---------------------------------------------------------------- loader

TEST_P(DatabaseStore, LoadsTheExampleWholeOrAsASubTree) {
    createTable(kExample);
    struct Case {
        const char* name;
        Variant from, maxLevel;
        const char* shape;
    };
    // Links name row positions even when the row itself is not loaded. With a depth of 1 Products
    // keeps child=3 although Widgets is left out, and from row 2 it keeps parent=1. Its sibling is
    // -2 there, because the walk stops at Contact before linking it.
    const Case cases[] = {
        {"whole", Variant::omitted(), Variant::omitted(), kExampleShape},
        {"negative arguments count as omitted", Variant(-5), Variant(-1), kExampleShape},
        {"one level below the root", Variant(1), Variant(1),
         "1 Site map parent=-2 child=2 sibling=-2\n"
         "2 Products parent=1 child=3 sibling=4\n"
         "4 Contact parent=1 child=-2 sibling=-2\n"},
        {"depth 0: the root alone, ChildID of the last deeper row", Variant(1), Variant(0),
         "1 Site map parent=-2 child=4 sibling=-2\n"},
        {"from row 2: the walk ends at Contact", Variant(2), Variant::omitted(),
         "2 Products parent=1 child=3 sibling=-2\n"
         "3 Widgets parent=2 child=-2 sibling=-2\n"},
        {"from row 3, as text", Variant("3"), Variant::omitted(), "3 Widgets parent=2 child=-2 sibling=-2\n"},
        {"a start beyond the last row loads nothing", Variant(9), Variant::omitted(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<Tree> t = tree();
        load(*t, c.from, c.maxLevel);
        EXPECT_EQ(shape(*t), c.shape);
        EXPECT_TRUE(t->loaded());
        // An empty expected shape means a load that succeeds without items: the tree counts as
        // loaded but has no root, so callers have to check for one.
        if (*c.shape == 0) {
            EXPECT_FALSE(t->root());
        }
    }

    Ref<Tree> whole = tree();
    load(*whole);
    const Ref<Item>& root = whole->root();
    EXPECT_EQ(root->backLink()->text(), "Home");
    EXPECT_EQ(root->backLink()->href(), "/default.htm");
    EXPECT_EQ(root->backLink()->target(), "_top");
    EXPECT_FALSE(root->hasParent());
    // loadedItems counts from 1, so after a whole load the index of an item equals its row
    // position.
    const Ref<Item>& products = whole->loadedItems()->at(2);
    EXPECT_EQ(products->link()->href(), "/products/");
    EXPECT_EQ(products->shortCut(), "products");
    EXPECT_TRUE(products->likeAFolder());
    // "Sales,Staff," gives two entries: the last comma ends an entry and does not begin a third.
    // Unlike loadedItems, these entries count from 0, so index 1 is Staff.
    ASSERT_EQ(products->acl()->count(), 2);
    EXPECT_EQ(products->acl()->entries()[1]->trustee(), "Staff");

    // A sub-tree's start item hangs from a detached copy of the row above.
    Ref<Tree> sub = tree();
    load(*sub, Variant(2));
    const Ref<Item>& parent = sub->root()->parent();
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->id(), 1);
    EXPECT_EQ(parent->childId(), 2);
    EXPECT_EQ(parent->link()->text(), "Site map");

    // A second load appends a second copy of every item.
    load(*whole);
    EXPECT_EQ(whole->loadedItems()->count(), 8);
}

TEST_P(DatabaseStore, RowOrderAndLevelsShapeTheWalk) {
    struct Case {
        const char* name;
        const char* columns;
        std::vector<std::string> rows;
        Variant from;
        const char* shape;
    };
    // With this column the driver returns the level as text, which changes how the rows before the
    // start are recorded.
    const std::string textLevel = replaceAll(kColumns, "QVLEVEL INTEGER", "QVLEVEL VARCHAR(10)");
    // Start positions count from 1 and leave out a leading back-link row: in the last case R is 1,
    // A is 2 and B is 3. The walk ends at the first row that is no deeper than its start, so in
    // the second case C, at level 0 like A, ends it and D is never reached.
    const Case cases[] = {
        {"a back-link row in the walk ends it", kColumns, {"0;A", "1;B", "-1;X", "1;C"}, Variant::omitted(),
         "1 A parent=-2 child=2 sibling=-2\n2 B parent=1 child=-2 sibling=-2\n"},
        {"a second root row ends the load", kColumns, {"0;A", "1;B", "0;C", "1;D"}, Variant::omitted(),
         "1 A parent=-2 child=2 sibling=-2\n2 B parent=1 child=-2 sibling=-2\n"},
        {"a row two levels down is a child", kColumns, {"0;A", "2;B", "2;C"}, Variant::omitted(),
         "1 A parent=-2 child=2 sibling=-2\n2 B parent=1 child=-2 sibling=3\n3 C parent=1 child=-2 sibling=-2\n"},
        // Before the start, a row at the level recorded last makes no
        // detached item: C hangs from A, the first row at level 1.
        {"skipped rows at one numeric level", kColumns, {"0;R", "1;A", "1;B", "2;C"}, Variant(4),
         "4 C parent=2 child=-2 sibling=-2\n"},
        // A level held as text never equals the recorded number: every row
        // is recorded, and C hangs from B.
        {"skipped rows with a text level column", textLevel.c_str(), {"0;R", "1;A", "1;B", "2;C"}, Variant(4),
         "4 C parent=3 child=-2 sibling=-2\n"},
        {"a back-link row before the start takes no position", kColumns, {"-1;Home", "0;R", "1;A", "2;B"}, Variant(3),
         "3 B parent=2 child=-2 sibling=-2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases use the one table of this test, so each starts by making it anew, here with
        // its own column types.
        exec("DROP TABLE IF EXISTS " + table_);
        createTable(c.columns);
        insert(c.rows);
        Ref<Tree> t = tree();
        load(*t, c.from);
        EXPECT_EQ(shape(*t), c.shape);
    }
}

TEST_P(DatabaseStore, ColumnsAreMatchedWithoutRegardToCaseAndBecomeAttributes) {
    // Quoted lower-case names stay lower case on both databases.
    createTable(
        "\"qvitemid\" INTEGER, \"qvlevel\" INTEGER, \"qvtext\" VARCHAR(50), \"qvshortcut\" VARCHAR(50), "
        "Section VARCHAR(20), Weight INTEGER");
    exec(sql("INSERT INTO %t VALUES (1, 0, 'Root', NULL, 'top', 10)"));
    exec(sql("INSERT INTO %t VALUES (2, 1, 'A', 'a', NULL, 20)"));
    exec(sql("INSERT INTO %t VALUES (3, 2, 'B', 'b', 'deep', 30)"));

    Ref<Tree> t = tree("SELECT * FROM %t ORDER BY \"qvitemid\"");
    // Starting at row 3 gives one loaded item, B, and a detached parent made from row 2, so one
    // load checks the attributes of both kinds.
    load(*t, Variant(3));
    ASSERT_EQ(shape(*t), "3 B parent=2 child=-2 sibling=-2\n");
    const Ref<Item>& start = t->root();
    EXPECT_EQ(start->level(), 2);
    EXPECT_EQ(start->shortCut(), "b");

    // Every column, in column order, on the loaded item and on the
    // detached one it hangs from; a null value reads as the empty text.
    struct Expected {
        const Item* item;
        std::vector<std::string> values;
    };
    // The order within each list is the column order of the table. The NULL section of row 2 is
    // expected as the empty text.
    const Expected expected[] = {{start.get(), {"3", "2", "B", "b", "deep", "30"}},
                                 {start->parent().get(), {"2", "1", "A", "a", "", "20"}}};
    const char* names[] = {"qvitemid", "qvlevel", "qvtext", "qvshortcut", "section", "weight"};
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.values[2]);
        Ref<Attributes> attributes = e.item->attributes();
        ASSERT_EQ(attributes->count(), 6);
        for (int32_t i = 1; i <= 6; ++i) {
            const Ref<Attribute>& a = attributes->entries().at(i);
            std::string name = a->name();
            // The unquoted names Section and Weight come back in lower case from PostgreSQL and as
            // written from SQLite, so the comparison has to ignore case.
            for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_EQ(name, names[i - 1]);
            // A null is turned into "<null>" here so that it can't pass for the empty text: the
            // value itself must already be empty and not null.
            EXPECT_EQ(a->value().isNull() ? "<null>" : a->value().toText(), e.values[i - 1]);
        }
        // Numbers stay numbers.
        EXPECT_EQ(attributes->find("WEIGHT")->value().type(), VarType::I4);
    }
}

// Row after row of the main walk: each item keeps exactly its own row,
// however long a value and whatever was in the row before it (a null after
// a long text reads as the empty text, a long text after a null is whole).
TEST_P(DatabaseStore, EachLoadedItemKeepsItsOwnRow) {
    createTable("QVITEMID INTEGER, QVLEVEL INTEGER, QVTEXT TEXT, QVHREF TEXT, QVACL TEXT");
    // The long values have 100,000 and 70,005 characters. The row after them is all NULL and the
    // last row mixes a short text with the long address, so a value left over from an earlier row
    // would show up.
    const std::string longText(100000, 'x'), longHref = "/" + std::string(70000, 'h') + ".htm";
    exec(sql("INSERT INTO %t VALUES (1, 0, 'Root', NULL, NULL)"));
    exec(sql("INSERT INTO %t VALUES (2, 1, '" + longText + "', '" + longHref + "', 'Staff,')"));
    exec(sql("INSERT INTO %t VALUES (3, 1, NULL, NULL, NULL)"));
    exec(sql("INSERT INTO %t VALUES (4, 2, 'short', '" + longHref + "', 'Sales,Staff,')"));

    Ref<Tree> t = tree();
    load(*t);
    ASSERT_EQ(t->loadedItems()->count(), 4);
    struct Expected {
        std::string text, href, acl;  // "" for a null column
        int32_t trustees;
    } expected[] = {{"Root", "", "", 0}, {longText, longHref, "Staff,", 1}, {"", "", "", 0},
                    {"short", longHref, "Sales,Staff,", 2}};
    for (int32_t i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        const Expected& e = expected[i - 1];
        const Ref<Item>& item = t->loadedItems()->at(size_t(i));
        // EXPECT_TRUE on the comparison, with the size as the message, keeps a failure from
        // printing texts of 100,000 characters.
        EXPECT_TRUE(item->link()->text() == e.text) << item->link()->text().size();
        EXPECT_TRUE(item->link()->href() == e.href) << item->link()->href().size();
        EXPECT_EQ(item->acl()->count(), e.trustees);
        Ref<Attributes> attributes = item->attributes();
        ASSERT_EQ(attributes->count(), 5);
        EXPECT_EQ(attributes->find("QVITEMID")->value().toI4(), i);
        EXPECT_TRUE(attributes->find("QVTEXT")->value().toText() == e.text);
        EXPECT_TRUE(attributes->find("QVHREF")->value().toText() == e.href);
        EXPECT_EQ(attributes->find("QVACL")->value().toText(), e.acl);
    }
}

TEST_P(DatabaseStore, LoadFailuresRaise1101AndLeaveTheTreeUnloaded) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        const char* select;
        Variant from;
    };
    const char* const all = "SELECT * FROM %t ORDER BY QVITEMID";
    // In the climbing case A, B and C stand at levels 0, 1 and 3, so level 2 has no item when D
    // arrives there, and the load fails. A start of 0 fails too, although a negative start counts
    // as omitted, and an empty table fails, although a start beyond the last row does not.
    const Case cases[] = {
        {"no rows", {}, all, Variant::omitted()},
        {"a back-link row alone", {"-1;Home"}, all, Variant::omitted()},
        {"start 0", {"0;A", "1;B"}, all, Variant(0)},
        {"a level-0 start row other than the first", {"0;A", "1;B", "0;C"}, all, Variant(3)},
        // (Under a root at level 0, a row at 101 is beyond the depth limit.)
        {"a level above 100 in the walk", {"5;A", "6;B", "101;C"}, all, Variant::omitted()},
        {"a level above 100 before the start", {"0;A", "101;B", "1;C"}, all, Variant(3)},
        {"a row climbing to a depth with nothing loaded", {"0;A", "1;B", "3;C", "2;D"}, all, Variant::omitted()},
        {"a null level", {"0;A", ";B"}, all, Variant::omitted()},
        {"no QVLEVEL column", {"0;A"}, "SELECT QVITEMID, QVTEXT FROM %t", Variant::omitted()},
        {"two columns of one name", {"0;A"}, "SELECT QVLEVEL, QVTEXT, QVTEXT FROM %t", Variant::omitted()},
        {"a query that fails", {"0;A"}, "SELECT * FROM qvt_no_such_table", Variant::omitted()},
        {"a start position that is no number", {"0;A"}, all, Variant("first")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DROP TABLE IF EXISTS " + table_);
        createTable(c.rows);
        Ref<Tree> t = tree(c.select);
        expectStoreError(errorOf([&] { load(*t, c.from); }), kLoadError, " : unable to load 'Menu' (Error 1101) ");
        EXPECT_FALSE(t->loaded());
    }
    // Items made before the failure stay.
    Ref<Tree> t = tree();
    exec("DROP TABLE IF EXISTS " + table_);
    createTable({"5;A", "6;B", "101;C"});
    // The error was checked in the loop above; this load is repeated for what it leaves behind. A
    // and B were made before the row at level 101 was refused.
    errorOf([&] { load(*t); });
    EXPECT_EQ(t->loadedItems()->count(), 2);
}

// ------------------------------------------------------- shortcut lookup

TEST_P(DatabaseStore, FindsASubTreeByItsShortCut) {
    std::vector<std::string> rows = kExample;
    // The indexes equal QVITEMID, because kExample begins with its back-link row at 0. The root
    // gets the shortcut "home" and Widgets an empty text, while Site map's other fields stay NULL.
    rows[1] = "0;Site map;;;;home";
    rows[3] = "2;Widgets;/products/widgets.htm;main;;\"\"";
    createTable(rows);
    struct Case {
        const char* name;
        std::string shortCut;
        Variant maxLevel;
        const char* shape;
    };
    // A shortcut that no row carries is not an error: the tree ends up loaded and empty. The
    // sub-tree of Products ends at Contact, which stands at the same level, so its sibling is -2
    // even though a row follows.
    const Case cases[] = {
        {"products", "products", Variant::omitted(),
         "2 Products parent=1 child=3 sibling=-2\n3 Widgets parent=2 child=-2 sibling=-2\n"},
        {"on the last row", "contact", Variant::omitted(), "4 Contact parent=1 child=-2 sibling=-2\n"},
        {"on the root row", "home", Variant::omitted(), kExampleShape},
        {"depth 0: the found item alone", "products", Variant(0), "2 Products parent=1 child=3 sibling=-2\n"},
        {"case counts", "Products", Variant::omitted(), ""},
        {"the empty text finds an empty shortcut, not a null one", "", Variant::omitted(),
         "3 Widgets parent=2 child=-2 sibling=-2\n"},
        {"no row carries it", "nowhere", Variant::omitted(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<Tree> t = tree();
        loadShortCut(*t, c.shortCut, c.maxLevel);
        EXPECT_EQ(shape(*t), c.shape);
        EXPECT_TRUE(t->loaded());
    }

    // Found at level 0: the back link read before it, no ParentID, yet a
    // parent (the item in slot 0 of the level table).
    Ref<Tree> t = tree();
    loadShortCut(*t, "home");
    EXPECT_EQ(t->root()->backLink()->text(), "Home");
    EXPECT_EQ(t->root()->parentId(), -2);
    EXPECT_FALSE(t->root()->hasParent());
    ASSERT_TRUE(t->root()->parent());
    EXPECT_EQ(t->root()->parent()->childId(), 1);
    EXPECT_EQ(t->root()->attributes()->find("QVSHORTCUT")->value().toText(), "home");
    // Found at any other level: never the back link.
    Ref<Tree> p = tree();
    loadShortCut(*p, "products");
    EXPECT_EQ(p->root()->backLink()->text(), "");
    EXPECT_EQ(p->root()->parent()->childId(), 2);
}

TEST_P(DatabaseStore, ShortCutRowsOutsideTheExample) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::string shortCut;
        const char* shape;
        const char* backLink;
    };
    // In the first case B has the shortcut as well, but it stands at the level of A and so only
    // ends the walk. In the second the positions are R1 1, X 2, R2 3 and Y 4, and the back link
    // read at the top is still held when R2 is reached.
    const Case cases[] = {
        {"the first of two rows with the shortcut", {"0;R", "1;A;;;;dup", "1;B;;;;dup"}, "dup",
         "2 A parent=1 child=-2 sibling=-2\n", ""},
        {"a later level-0 row takes the back link", {"-1;Back", "0;R1;;;;a", "1;X", "0;R2;;;;b", "1;Y"}, "b",
         "3 R2 parent=-2 child=4 sibling=-2\n4 Y parent=3 child=-2 sibling=-2\n", "Back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DROP TABLE IF EXISTS " + table_);
        createTable(c.rows);
        Ref<Tree> t = tree();
        loadShortCut(*t, c.shortCut);
        EXPECT_EQ(shape(*t), c.shape);
        EXPECT_EQ(t->root()->backLink()->text(), c.backLink);
    }
}

TEST_P(DatabaseStore, ShortCutFailuresRaise1103) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        const char* select;
        std::string shortCut;
        Variant maxLevel;
    };
    const char* const all = "SELECT * FROM %t ORDER BY QVITEMID";
    // As in a plain load, a row can't climb to a level where nothing was loaded: after R at 0 and
    // A at 2, B at level 1 has no item to follow. A table with only a back-link row raises,
    // whereas one whose rows merely lack the shortcut does not.
    const Case cases[] = {
        {"found at a level above 100", {"0;R", "100;A", "101;Deep;;;;deep"}, all, "deep", Variant::omitted()},
        {"no QVSHORTCUT column", {"0;R;;;;r"}, "SELECT QVITEMID, QVLEVEL, QVTEXT FROM %t", "r", Variant::omitted()},
        {"no QVLEVEL column", {"0;R;;;;r"}, "SELECT QVITEMID, QVSHORTCUT FROM %t", "r", Variant::omitted()},
        {"a back-link row with no row after it", {"-1;Home"}, all, "x", Variant::omitted()},
        {"a depth that is no number", {"0;R;;;;r"}, all, "r", Variant("deep")},
        {"a climbing row after the found one", {"0;R;;;;r", "2;A", "1;B"}, all, "r", Variant::omitted()},
        {"a query that fails", {"0;R;;;;r"}, "SELECT * FROM qvt_no_such_table", "r", Variant::omitted()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DROP TABLE IF EXISTS " + table_);
        createTable(c.rows);
        Ref<Tree> t = tree(c.select);
        expectStoreError(errorOf([&] { loadShortCut(*t, c.shortCut, c.maxLevel); }), kShortCutError,
                         " : unable to load 'Menu' (Error 1103) ");
        EXPECT_FALSE(t->loaded());
    }
    // The lookup closed what it opened: the table can be dropped at once
    // (SQLite refuses while a reader keeps it locked).
    exec("DROP TABLE " + table_);
}

// ------------------------------------------------------------------ saver

TEST_P(DatabaseStore, SavesTheTreeItLoadedAndLoadsItBack) {
    createTable(kExample);
    Ref<Tree> t = tree();
    load(*t);
    // A successful save returns an Empty value; failures are reported only by raising.
    EXPECT_TRUE(t->saveItems().isEmpty());
    EXPECT_EQ(rows(), kExampleRows);
    Ref<Tree> again = tree();
    load(*again);
    EXPECT_EQ(shape(*again), kExampleShape);
    EXPECT_EQ(again->root()->backLink()->text(), "Home");

    // A tree never loaded loads first (on a connection of its own, while
    // the save's transaction is open) and writes back what it read.
    Ref<Tree> unloaded = tree();
    unloaded->saveItems();
    EXPECT_TRUE(unloaded->loaded());
    EXPECT_EQ(rows(), kExampleRows);

    // After a sub-tree load only the loaded items are written, from 1.
    Ref<Tree> sub = tree();
    load(*sub, Variant(2));
    sub->saveItems();
    // The clean string emptied the whole table, so Site map, Contact and the back link are gone.
    // The rows are numbered anew, Products from 2 to 1 and Widgets from 3 to 2, but the levels
    // stay 1 and 2 as loaded.
    EXPECT_EQ(rows(), (std::vector<std::string>{
                          "1|1|Products|/products/|main|<null>|products|<null>|YES|Sales,Staff,",
                          "2|2|Widgets|/products/widgets.htm|main|<null>|<null>|<null>|<null>|<null>",
                      }));
}

// A tree kept in a view over a table that several trees share, whose
// INSTEAD OF trigger files new rows under the tree: the save goes through
// the view, so the tree loads back whole and the other tree's rows stay.
TEST_P(DatabaseStore, SavesThroughAViewThatFilesItsRowsUnderTheTree) {
    const std::string view = table_ + "_v";
    exec("DROP VIEW IF EXISTS " + view);
    createTable(std::string("QVTREE VARCHAR(20), ") + kColumns);
    // The same columns are listed twice, once by name for the view and the insert, and once as NEW
    // values for the trigger, so both lists must be built in the same order.
    std::string columns = "QVITEMID", values = "NEW.QVITEMID";
    for (const char* column : kItemColumns) {
        columns += std::string(", ") + column;
        values += std::string(", NEW.") + column;
    }
    exec("CREATE VIEW " + view + " AS SELECT " + columns + " FROM " + table_ + " WHERE QVTREE = 'shop'");
    // The number 100 sorts this row after those of the shop tree, which is why the expected rows
    // below end with it.
    exec("INSERT INTO " + table_ + " (QVTREE, QVITEMID, QVLEVEL, QVTEXT) VALUES ('other', 100, 0, 'Kept')");
    const std::string fileUnderShop =
        "INSERT INTO " + table_ + " (QVTREE, " + columns + ") VALUES ('shop', " + values + ");";
    // PostgreSQL needs the trigger body in a function of its own, while SQLite takes the statement
    // inline. The semicolon at the end of fileUnderShop serves both.
    if (isPostgres()) {
        exec("CREATE OR REPLACE FUNCTION " + view + "_add() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN " +
             fileUnderShop + " RETURN NEW; END$$");
        exec("CREATE TRIGGER " + view + "_add INSTEAD OF INSERT ON " + view + " FOR EACH ROW EXECUTE FUNCTION " +
             view + "_add()");
    } else {
        exec("CREATE TRIGGER " + view + "_add INSTEAD OF INSERT ON " + view + " BEGIN " + fileUnderShop + " END");
    }
    // These rows go straight into the table and not through the view, so no trigger files them.
    // QVTREE stays NULL until the next statement sets it.
    insert(kExample);
    exec("UPDATE " + table_ + " SET QVTREE = 'shop' WHERE QVTREE IS NULL");

    auto viewTree = [&] {
        Ref<Tree> t = tree("SELECT * FROM " + view + " ORDER BY QVITEMID");
        // The view has a trigger for inserts only, so the delete goes to the table, and its
        // condition is what spares the rows of the other tree.
        t->setSqlCleanString("DELETE FROM " + table_ + " WHERE QVTREE = 'shop'");
        t->setSqlAddString("SELECT * FROM " + view);
        return t;
    };
    Ref<Tree> t = viewTree();
    load(*t);
    EXPECT_TRUE(t->saveItems().isEmpty());
    Ref<Tree> again = viewTree();
    load(*again);
    EXPECT_EQ(shape(*again), kExampleShape);
    std::vector<std::string> expected;
    for (const std::string& row : kExampleRows) expected.push_back("shop|" + row);
    expected.push_back("other|100|0|Kept|<null>|<null>|<null>|<null>|<null>|<null>|<null>");
    EXPECT_EQ(rows(), expected);
    // The view has to go before the table: PostgreSQL refuses to drop a table that a view reads,
    // and TearDown would pass over that error. The trigger goes with the view, and only then can
    // the function be dropped.
    exec("DROP VIEW " + view);
    if (isPostgres()) exec("DROP FUNCTION " + view + "_add()");
}

// A tree built in memory, as an editing page builds one.
Ref<Tree> builtTree(Ref<Tree> t) {
    // A new item has to be linked to its neighbours, given its level and added to loadedItems, and
    // these are separate steps here. The root is set on the tree as well, since a save without one
    // fails.
    Ref<Item> root = make<Item>();
    root->link()->setText("Root");
    root->backLink()->setText(" ");  // blank: no back-link row, though it has an href
    root->backLink()->setHref("/up.htm");
    t->setRoot(root);
    t->loadedItems()->add(root);
    Ref<Item> blank = root->addChild();
    blank->setLevel(1);
    blank->link()->setText(" ");
    blank->link()->setHref("  kept.htm");
    blank->link()->setIcon("");
    t->loadedItems()->add(blank);
    Ref<Item> full = blank->addSibling();
    full->setLevel(1);
    full->link()->setText("  Leading");
    full->link()->setTarget("main");
    full->link()->setIcon("doc.gif");
    full->setShortCut("full");
    full->setItemDate("2024-05-01");
    full->setLikeAFolder(true);
    full->acl()->add("a", "D", int32_t(0x80000000u), 1);
    full->acl()->add("b", "D", int32_t(0x80000000u), 1);
    t->loadedItems()->add(full);
    // Without this, saveItems would first load the tree from the table, as it does for any tree
    // not yet loaded.
    t->setLoaded(true);
    return t;
}

TEST_P(DatabaseStore, WritesBlankValuesAsNullAndSkipsMissingColumns) {
    createTable();
    builtTree(tree())->saveItems();
    // No row has level -1, since the back link's text is blank, so the root is number 1. A value
    // of blanks alone becomes NULL, but leading blanks before other text are kept. A false
    // likeAFolder is NULL and a true one YES, and of the access entries only the trustees are
    // stored.
    EXPECT_EQ(rows(), (std::vector<std::string>{
                          "1|0|Root|<null>|<null>|<null>|<null>|<null>|<null>|<null>",
                          "2|1|<null>|  kept.htm|<null>|<null>|<null>|<null>|<null>|<null>",
                          "3|1|  Leading|<null>|main|doc.gif|full|2024-05-01|YES|a,b,",
                      }));

    // A table without QVDATE (or QVICON) takes every other column.
    exec("DROP TABLE " + table_);
    // Each pattern takes the comma after its column with it, so the column list stays valid.
    createTable(replaceAll(replaceAll(kColumns, "QVDATE VARCHAR(50), ", ""), "QVICON VARCHAR(50), ", ""));
    builtTree(tree())->saveItems();
    EXPECT_EQ(rows().back(), "3|1|  Leading|<null>|main|full|YES|a,b,");
}

TEST_P(DatabaseStore, AFailedSaveLeavesTheRowsAsTheyWere) {
    struct Case {
        const char* name;
        const char* constraint;  // added to the table
        std::function<void(Tree&)> prepare;
    };
    // The constraint cases fail only after the old rows were deleted and some new ones written, so
    // they show that both are undone. Each row of kExample has a text other than 'Refused', so
    // filling the table passes the checks, and the blank text of item 4 fails because it is
    // written as NULL. Setting loaded on an empty tree stops the save from loading a root.
    const Case cases[] = {
        {"a clean statement that fails", "", [&](Tree& t) { t.setSqlCleanString("DELETE FROM qvt_no_such_table"); }},
        {"an add query that fails", "", [&](Tree& t) { t.setSqlAddString("SELECT * FROM qvt_no_such_table"); }},
        {"a tree without a root", "", [&](Tree& t) { t.setLoaded(true); }},
        {"a tree whose load fails", "",
         [&](Tree& t) { t.setSqlSelectString("SELECT * FROM qvt_no_such_table"); }},
        {"the third item row refused by a CHECK constraint", ", CHECK (QVTEXT <> 'Refused')",
         [&](Tree& t) {
             load(t);
             t.loadedItems()->at(3)->link()->setText("Refused");
         }},
        {"the last item row refused by NOT NULL", ", CHECK (QVTEXT IS NOT NULL)",
         [&](Tree& t) {
             load(t);
             t.loadedItems()->at(4)->link()->setText("   ");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DROP TABLE IF EXISTS " + table_);
        createTable(std::string(kColumns) + c.constraint);
        insert(kExample);
        Ref<Tree> t = tree();
        c.prepare(*t);
        // The number is 1201 even where the underlying failure is in the load that the save
        // starts, not the 1101 of a direct load.
        expectStoreError(errorOf([&] { t->saveItems(); }), kSaveError, " : unable to save the tree 'Menu' (Error 1201) ");
        EXPECT_EQ(rows(), kExampleRows);
    }
}

TEST_P(DatabaseStore, ADroppedConnectionMidSaveLeavesTheRowsAsTheyWere) {
    if (!isPostgres()) GTEST_SKIP() << "needs a server whose connection can go away";
    createTable(kExample);
    // The server ends the saving connection while it adds the third row.
    exec(sql("CREATE OR REPLACE FUNCTION %t_drop() RETURNS trigger AS $$ BEGIN "
             "IF NEW.qvitemid = 3 THEN PERFORM pg_terminate_backend(pg_backend_pid()); END IF; "
             "RETURN NEW; END $$ LANGUAGE plpgsql"));
    // The trigger comes after createTable has added the example, as it would otherwise end
    // admin_'s own connection at row 3. By the time it fires in the save, rows 0 to 2 have been
    // added, and they must vanish with the deletion.
    exec(sql("CREATE TRIGGER %t_drop BEFORE INSERT ON %t FOR EACH ROW EXECUTE FUNCTION %t_drop()"));
    Ref<Tree> t = tree();
    load(*t);
    Error e = errorOf([&] { t->saveItems(); });
    expectStoreError(e, kSaveError, " : unable to save the tree 'Menu' (Error 1201) ");
    // This shows that the failure arose while a row was being written and not earlier, in opening
    // the connection or cleaning the table.
    EXPECT_NE(e.description().find("Update failed"), std::string::npos) << e.description();
    EXPECT_EQ(rows(), kExampleRows);
    // The table takes its trigger with it; PostgreSQL refuses to drop a function that a trigger
    // still uses.
    exec(sql("DROP TABLE %t"));
    exec(sql("DROP FUNCTION %t_drop()"));
}

TEST_P(DatabaseStore, PasswordsNeverReachAnErrorDescription) {
    const std::string password = "Zq9-not-the-password-Zq9";
    std::string connect;
    if (isPostgres()) {
        // QV_PG_CONNECT has to spell the key exactly "Pwd=", and whatever follows it is dropped
        // together with the password, so settings needed to reach the server belong before it. The
        // server must also check passwords, or the wrong one raises nothing.
        size_t at = connect_.find("Pwd=");
        ASSERT_NE(at, std::string::npos);
        connect = connect_.substr(0, at) + "Pwd=" + password;
    } else {
        // The driver library does not exist, so opening fails while the connection string still
        // carries the password.
        connect = "Driver=/nonexistent/libqvnone.so;Database=x.db;PWD=" + password;
    }
    createTable(kExample);
    const std::function<void(Tree&)> operations[] = {
        [](Tree& t) { load(t); },
        [](Tree& t) { loadShortCut(t, "products"); },
        [](Tree& t) { t.saveItems(); },
    };
    // Parallel to the operations above: the same index gives an operation and the error it must
    // raise.
    const uint32_t codes[] = {kLoadError, kShortCutError, kSaveError};
    for (size_t i = 0; i < std::size(operations); ++i) {
        SCOPED_TRACE(i);
        Ref<Tree> t = tree();
        t->setConnectString(connect);
        // A tree built in memory counts as loaded, so the error comes from the save's own
        // connection and not from a load before it.
        if (i == 2) builtTree(t);
        Error e = errorOf([&] { operations[i](*t); });
        EXPECT_EQ(e.code(), codes[i]);
        EXPECT_EQ(e.description().find(password), std::string::npos) << e.description();
    }
}

// The returned name becomes the end of the test's name, as in "/sqlite". SetUp reads that name for
// its table, and isPostgres compares the backend's name with "postgres", so a renamed backend has
// to be changed there too.
INSTANTIATE_TEST_SUITE_P(Databases, DatabaseStore, ::testing::Values(Backend{"sqlite"}, Backend{"postgres"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv
