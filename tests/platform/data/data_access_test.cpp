// The data-access layer on real databases: SQLite through its ODBC driver
// always, PostgreSQL when QV_PG_CONNECT holds a connection string. Every
// case runs on both and goes through invoke, as the stores call it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <functional>
#include <string>
#include <unistd.h>

#include "platform/automation/class_info.h"
#include "platform/automation/component_registry.h"
#include "platform/automation/platform_errors.h"
#include "platform/data/connect_string.h"
#include "platform/data/data_components.h"
#include "platform/data/data_errors.h"
#include "platform/data/recordset.h"
#include "tests/support/error_of.h"
#include "tests/support/expect_error.h"
#include "tests/support/temp_folder.h"

namespace qv {
namespace {


// Drives the ADODB-style connection and recordset by member name against a live database and
// checks the values, rows and error codes that come back. The DataAccess tests run once per
// backend, and isPostgres picks the expectations where the two differ. SetUp opens conn_ and fills
// data_menu with three known rows; a test then changes them through exec or an adding recordset
// and reads the result back with rows or fieldValue. Recordsets borrow conn_ through
// ActiveConnection, so the connection has to be open before they are.
// DriverFailuresNameTheirSqlState stands outside the fixture because it needs no database.
constexpr const char* kSqliteDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

using qv::testing::errorOf;

using qv::testing::expectError;

// The arguments are taken by value, so a caller can pass a braced list and invoke still gets a
// named vector.
Variant call(const Ref<Object>& o, std::string_view member, std::vector<Variant> args = {}) {
    return o->invoke(member, MemberKind::Method, args);
}
Variant get(const Ref<Object>& o, std::string_view member, std::vector<Variant> args = {}) {
    return o->invoke(member, MemberKind::Get, args);
}
// rs("NAME") = value, as a page or a store writes it.
void assignColumn(const Ref<Object>& rs, const Variant& name, const Variant& value) {
    // The name goes first and the assigned value last. The empty member name in the invoke below
    // addresses the default member.
    std::vector<Variant> args{name, value};
    rs->invoke("", MemberKind::Let, args);
}
// rs.Fields(index).Value
Variant fieldValue(const Ref<Object>& rs, const Variant& index) {
    // Two steps: Fields with an argument gives the field object, then Value reads the current row.
    // The index may be a position counted from 0 or a column name.
    return get(get(rs, "Fields", {index}).toObject(), "Value");
}

// The name does two jobs: isPostgres compares it to choose the backend, and the suite below uses
// it as the test name's suffix.
struct Backend {
    const char* name;
};
// GoogleTest finds this by argument-dependent lookup and prints the name for a parameter instead
// of the raw bytes of the struct.
void PrintTo(const Backend& b, std::ostream* os) { *os << b.name; }

// GoogleTest builds a new fixture object for each test, so no connection or recordset carries
// over. What does carry over is the PostgreSQL database, which SetUp therefore has to reset
// itself.
class DataAccess : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        // Runs before each test on the one shared registry, so registering the same components
        // again has to be harmless.
        registerDataComponents(ComponentRegistry::instance());
        if (isPostgres()) {
            const char* cs = std::getenv("QV_PG_CONNECT");
            // The skip returns from SetUp and the test body does not run, but TearDown still does;
            // it then finds conn_ and folder_ null, which both of its steps accept.
            if (!cs || !*cs) GTEST_SKIP() << "PostgreSQL tests skipped: QV_PG_CONNECT is not set (scripts/postgres.sh)";
            connect_ = cs;
        } else {
            // A new folder per test means that SQLite starts from an empty database file.
            folder_ = std::make_unique<qv::testing::TempFolder>("qv-data-test");
            // The driver is named by the path of its library, so it needs no entry in the ODBC
            // driver configuration.
            connect_ = std::string("Driver=") + kSqliteDriver + ";Database=" + folder_->file("test.db");
        }
        conn_ = ComponentRegistry::instance().create("ADODB.Connection");
        call(conn_, "Open", {connect_});
        // Needed for PostgreSQL, where the table of the previous test is still there.
        exec("DROP TABLE IF EXISTS data_menu");
        // The mixed-case names are left unquoted on purpose of the name tests: PostgreSQL folds
        // them and SQLite does not. NOT NULL on qvText is what makes the database refuse a row in
        // AMissingColumnIsToldApartFromOtherFailures.
        exec("CREATE TABLE data_menu (qvItemId INTEGER, qvLevel INTEGER, qvText TEXT NOT NULL, qvHref TEXT, "
             "qvBig BIGINT)");
        // 5000000000 does not fit in 32 bits, while the other two qvBig values do;
        // ValuesComeBackTyped relies on the difference.
        exec("INSERT INTO data_menu VALUES (1, 0, 'Root', NULL, 5000000000)");
        exec("INSERT INTO data_menu VALUES (2, 1, 'Child', 'a.htm', 7)");
        exec("INSERT INTO data_menu VALUES (3, 1, 'Second', 'b.htm', -7)");
    }
    void TearDown() override {
        // The connection goes before the folder, because the SQLite file that it has open lies in
        // that folder.
        conn_ = nullptr;
        folder_.reset();
    }

    // Goes through std::string to compare the characters; two const char pointers would compare as
    // addresses.
    bool isPostgres() const { return std::string(GetParam().name) == "postgres"; }
    void exec(const std::string& sql) { call(conn_, "Execute", {sql}); }

    // A recordset on the test connection, opened the way the stores open
    // theirs (cursor 1 for reading, 2 for adding; lock 3).
    Ref<Object> openRecordset(const std::string& sql, int16_t cursor = 1) {
        Ref<Object> rs = ComponentRegistry::instance().create("ADODB.Recordset");
        // The connection is an object and is assigned with set; the plain values below go through
        // let. All of them are in place before Open uses them.
        rs->set("ActiveConnection", conn_);
        rs->let("CursorType", Variant(cursor));
        // Set explicitly because a recordset left at its default lock type refuses AddNew.
        rs->let("LockType", Variant(int16_t(3)));
        rs->let("Source", Variant(sql));
        call(rs, "Open");
        return rs;
    }

    // The rows of `sql` as text, one line per row, fields separated by "|",
    // null as "<null>".
    std::vector<std::string> rows(const std::string& sql) {
        // Opens its own recordset on conn_, so it sees what the connection has changed inside a
        // transaction that is still open.
        Ref<Object> rs = openRecordset(sql);
        std::vector<std::string> out;
        Ref<Object> fields = get(rs, "Fields").toObject();
        int32_t count = get(fields, "Count").toI4();
        // EOF is tested before the first read, so a query without rows gives an empty vector
        // instead of an error.
        while (!get(rs, "EOF").toBool()) {
            std::string line;
            for (int32_t i = 0; i < count; ++i) {
                Variant v = fieldValue(rs, Variant(i));
                // The separator comes before each field but the first: the first row of data_menu
                // reads "1|0|Root|<null>|" followed by its qvBig text.
                line += (i ? "|" : "") + (v.isNull() ? std::string("<null>") : v.toText());
            }
            out.push_back(line);
            call(rs, "MoveNext");
        }
        call(rs, "Close");
        return out;
    }

    // Declared before conn_, so even without TearDown the folder would be destroyed after the
    // connection, as members go in reverse order.
    std::unique_ptr<qv::testing::TempFolder> folder_;
    std::string connect_;
    Ref<Object> conn_;
};

TEST_P(DataAccess, OpenAndCloseFollowTheObjectState) {
    // SetUp has already opened conn_, so this is a second Open.
    expectError([&] { call(conn_, "Open", {connect_}); }, data_errors::kOpen);
    call(conn_, "Close");
    expectError([&] { call(conn_, "Close"); }, data_errors::kClosed);
    expectError([&] { exec("DELETE FROM data_menu"); }, data_errors::kClosed);
    Ref<Object> rs = ComponentRegistry::instance().create("ADODB.Recordset");
    // A closed connection is accepted here; it is the Open below that reports it as missing.
    rs->set("ActiveConnection", conn_);
    rs->let("Source", Variant("SELECT * FROM data_menu"));
    expectError([&] { call(rs, "Open"); }, data_errors::kNoConnection);
    call(conn_, "Open", {connect_});
    // The same recordset now opens without being set up again: it kept its source, and its
    // connection object has been reopened.
    call(rs, "Open");
    expectError([&] { call(rs, "Open"); }, data_errors::kOpen);
    expectError([&] { rs->let("Source", Variant("SELECT 1")); }, data_errors::kOpen);
    call(rs, "Close");
    expectError([&] { get(rs, "EOF"); }, data_errors::kClosed);
    // The recordset is closed by now, so the refusal is about the value 7 and not about the state,
    // which would give kOpen as for Source above.
    expectError([&] { rs->let("CursorType", Variant(int16_t(7))); }, data_errors::kBadArgument);
    // A recordset is an object but not a connection, so this is a general type mismatch and not a
    // data-access error.
    expectError([&] { rs->set("ActiveConnection", rs); }, errors::kTypeMismatch);
}

TEST_P(DataAccess, ClosingTheConnectionClosesItsRecordsets) {
    Ref<Object> rs = openRecordset("SELECT * FROM data_menu");
    // The field is taken and read while all is open, so the failure after Close shows that a held
    // field follows its recordset's state and does not serve an old value.
    Ref<Object> field = get(rs, "Fields", {Variant("qvText")}).toObject();
    EXPECT_EQ(get(field, "Value").toText(), "Root");
    call(conn_, "Close");
    expectError([&] { get(rs, "EOF"); }, data_errors::kClosed);
    expectError([&] { get(field, "Value"); }, data_errors::kClosed);
}

TEST_P(DataAccess, FailingStatementsCarryTheSqlState) {
    // PostgreSQL has a separate SQLSTATE for a syntax error and for an unknown table; the SQLite
    // driver reports the general HY000 for both.
    const std::string syntax = isPostgres() ? "[42601]" : "[HY000]";
    const std::string noTable = isPostgres() ? "[42P01]" : "[HY000]";
    Error e = errorOf([&] { exec("SELEC nothing"); });
    EXPECT_EQ(e.code(), data_errors::kDriver);
    EXPECT_EQ(e.source(), "ADODB.Connection");
    // rfind with position 0 can match only at the start, so this checks that the description
    // begins with the failed action and the state.
    EXPECT_EQ(e.description().rfind("Execute failed: " + syntax, 0), 0u) << e.description();

    e = errorOf([&] { openRecordset("SELECT * FROM no_such_table"); });
    EXPECT_EQ(e.code(), data_errors::kDriver);
    // The source names the object whose member was called: the recordset here, the connection for
    // Execute above.
    EXPECT_EQ(e.source(), "ADODB.Recordset");
    EXPECT_NE(e.description().find(noTable), std::string::npos) << e.description();
    EXPECT_NE(e.description().find("no_such_table"), std::string::npos) << e.description();
    // The connection stays usable after a failed statement.
    EXPECT_EQ(rows("SELECT qvText FROM data_menu WHERE qvItemId = 1"), std::vector<std::string>{"Root"});
}

TEST_P(DataAccess, ValuesComeBackTyped) {
    const std::string longText(100000, 'x');
    // The literal is split after \x9F because the "e" that follows is a hex digit and would be
    // read as part of the escape.
    const std::string utf8 = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC";
    exec("INSERT INTO data_menu VALUES (4, NULL, '" + longText + "', '" + utf8 + "', NULL)");
    // SQLite keeps text that is no number as it is, even in an INTEGER column. PostgreSQL would
    // refuse the row, so it is added and checked on SQLite only.
    if (!isPostgres()) exec("INSERT INTO data_menu VALUES (5, 'abc', 'text in an integer column', NULL, NULL)");
    struct Case {
        int id;
        const char* column;
        Variant expected;
    } cases[] = {
        {1, "qvLevel", Variant(int32_t(0))},
        {2, "qvItemId", Variant(int32_t(2))},
        {1, "qvText", Variant("Root")},
        {1, "qvHref", Variant::null()},
        {1, "qvBig", Variant(5000000000.0)},
        {3, "qvBig", Variant(int32_t(-7))},
        {4, "qvLevel", Variant::null()},
        {4, "qvText", Variant(longText)},
        {4, "qvHref", Variant(utf8)},
        {5, "qvLevel", Variant("abc")},
    };
    for (const auto& c : cases) {
        if (c.id == 5 && isPostgres()) continue;
        SCOPED_TRACE(std::to_string(c.id) + " " + c.column);
        Ref<Object> rs = openRecordset("SELECT * FROM data_menu WHERE qvItemId = " + std::to_string(c.id));
        Variant v = fieldValue(rs, Variant(c.column));
        // The type is checked by itself because it follows the value and not just the column:
        // qvBig gives a double for 5000000000 and a 32-bit integer for -7.
        EXPECT_EQ(v.type(), c.expected.type());
        EXPECT_TRUE(v == c.expected) << (v.isNull() ? "<null>" : v.toText().substr(0, 40));
    }
}

TEST_P(DataAccess, RowsAreWalkedToTheEnd) {
    // Without ORDER BY the database may return the rows in any order, and the comparison of seen
    // would not be reliable.
    Ref<Object> rs = openRecordset("SELECT qvItemId, qvText FROM data_menu ORDER BY qvItemId");
    // Positions count from 0, so 1 is qvText.
    Ref<Object> second = get(rs, "Fields", {Variant(int32_t(1))}).toObject();
    std::vector<std::string> seen;
    while (!get(rs, "EOF").toBool()) {
        seen.push_back(get(second, "Value").toText());  // a Field held across MoveNext
        call(rs, "MoveNext");
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Root", "Child", "Second"}));
    // The last MoveNext went past "Second", so there is no row left: the held field cannot be
    // read, and a further move is an error too.
    expectError([&] { get(second, "Value"); }, data_errors::kNoCurrentRecord);
    expectError([&] { call(rs, "MoveNext"); }, data_errors::kNoCurrentRecord);

    Ref<Object> none = openRecordset("SELECT * FROM data_menu WHERE qvItemId = 99");
    // An empty result is at its end as soon as it is opened, with no MoveNext.
    EXPECT_TRUE(get(none, "EOF").toBool());
    expectError([&] { fieldValue(none, Variant(int32_t(0))); }, data_errors::kNoCurrentRecord);
}

TEST_P(DataAccess, FieldsByPositionAndByNameInAnyCase) {
    // Row 2 holds 2, 1, 'Child', 'a.htm' and 7: no nulls and no value twice, so a name that
    // reached the wrong column would show in the comparison below.
    Ref<Object> rs = openRecordset("SELECT * FROM data_menu WHERE qvItemId = 2");
    Ref<Object> fields = get(rs, "Fields").toObject();
    ASSERT_EQ(get(fields, "Count").toI4(), 5);
    const char* names[] = {"qvItemId", "qvLevel", "qvText", "qvHref", "qvBig"};
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(names[i]);
        std::string name = get(get(fields, "Item", {Variant(i)}).toObject(), "Name").toText();
        // PostgreSQL folds unquoted names to lower case; SQLite keeps them.
        EXPECT_EQ(name, isPostgres() ? toLowerAscii(names[i]) : std::string(names[i]));
        // Reads the column by its name in capitals and by its position; both must give the same
        // value on either backend, however the name is stored.
        EXPECT_TRUE(fieldValue(rs, Variant(toUpperAscii(names[i]))) == fieldValue(rs, Variant(i)));
    }
    // rs("QVTEXT") reads the field through the recordset's default member.
    std::vector<Variant> byName{Variant("QVTEXT")};
    // The empty member name gives the field object, and defaultValue then takes the field's own
    // default, its value.
    EXPECT_EQ(rs->invoke("", MemberKind::Get, byName).defaultValue().toText(), "Child");
    // With five columns the valid positions are 0 to 4, so 5 is the first one past the end.
    // Positions and names that do not exist give the same error.
    for (Variant missing : {Variant(int32_t(5)), Variant(int32_t(-1)), Variant("qvNope")}) {
        SCOPED_TRACE(missing.toText());
        expectError([&] { get(fields, "Item", {missing}); }, errors::kColumnNotFound);
    }
}

TEST_P(DataAccess, AddedRowsAreInsertedWithTheirValuesVerbatim) {
    exec("DELETE FROM data_menu");
    const std::string longText(20000, 'y');
    // Quotes, the end of a statement, parameter markers and format signs: each text has to reach
    // the table as data, unchanged.
    const std::string texts[] = {
        "O'Brien's \"data_menu\"",
        "x'); DROP TABLE data_menu; --",
        "back\\slash ? :name $1 %s",
        " leading and trailing spaces ",
        longText,
    };
    // One recordset takes all the rows, so each AddNew and Update pair has to leave it ready for
    // the next.
    Ref<Object> rs = openRecordset("SELECT * FROM data_menu", 2);
    int32_t id = 0;
    for (const std::string& text : texts) {
        // Both spellings of the member reach the same method.
        call(rs, id % 2 ? "AddNew" : "Addnew");
        // Raised before the assignments, so the first row gets id 1 and level "0", and the id == 1
        // test below gives that row alone a null qvHref.
        ++id;
        assignColumn(rs, Variant("QVITEMID"), Variant(id));
        assignColumn(rs, Variant("QVLEVEL"), Variant(std::to_string(id - 1)));  // decimal text, as the saver writes
        assignColumn(rs, Variant("qvtext"), Variant(text));
        assignColumn(rs, Variant("QVHREF"), id == 1 ? Variant::null() : Variant(text));
        call(rs, "Update");
    }
    // A row that assigns fewer columns leaves the others null.
    call(rs, "Addnew");
    // Only the id and the text are assigned, so this row is expected back as "9|<null>|fields(x) =
    // v|<null>".
    assignColumn(rs, Variant("QVITEMID"), Variant(int32_t(9)));
    std::vector<Variant> itemArgs{Variant("QVTEXT"), Variant("fields(x) = v")};
    get(rs, "Fields").toObject()->invoke("Item", MemberKind::Let, itemArgs);  // rs.Fields("QVTEXT") = v
    call(rs, "Update");
    call(rs, "Close");

    std::vector<std::string> expected = {
        "1|0|O'Brien's \"data_menu\"|<null>",
        "2|1|x'); DROP TABLE data_menu; --|x'); DROP TABLE data_menu; --",
        "3|2|back\\slash ? :name $1 %s|back\\slash ? :name $1 %s",
        "4|3| leading and trailing spaces | leading and trailing spaces ",
        "5|4|" + longText + "|" + longText,
        "9|<null>|fields(x) = v|<null>",
    };
    // The recordset used for adding is closed by now, so the rows are read from the database by a
    // new query.
    EXPECT_EQ(rows("SELECT qvItemId, qvLevel, qvText, qvHref FROM data_menu ORDER BY qvItemId"), expected);
    // The level written as text reads back as a number.
    Ref<Object> check = openRecordset("SELECT qvLevel FROM data_menu WHERE qvItemId = 2");
    // Level "1" was assigned as a string; the INTEGER column makes it a number, so its type is I4.
    EXPECT_EQ(fieldValue(check, Variant(int32_t(0))).type(), VarType::I4);

    // Table and column names are quoted as identifiers in the INSERT.
    exec("DROP TABLE IF EXISTS \"data select\"");
    // ORDER is an SQL keyword and the other names contain a space, so an INSERT that left any of
    // them unquoted would be a syntax error.
    exec("CREATE TABLE \"data select\" (\"Order\" INTEGER, \"two words\" TEXT)");
    Ref<Object> odd = openRecordset("SELECT * FROM \"data select\"", 2);
    call(odd, "Addnew");
    // The lower-case key still finds the column "Order", while the INSERT has to use the column's
    // exact name.
    assignColumn(odd, Variant("order"), Variant(int32_t(5)));
    assignColumn(odd, Variant("TWO WORDS"), Variant("x"));
    call(odd, "Update");
    call(odd, "Close");
    EXPECT_EQ(rows("SELECT * FROM \"data select\""), std::vector<std::string>{"5|x"});
    exec("DROP TABLE \"data select\"");
}

// The row goes into the relation the add query names: into a view, so that
// its INSTEAD OF trigger files the row (the view's base table would take it
// without the tree's mark), and into a schema-qualified bare name as the
// database folds it. Where the query names no single relation, the table
// that the driver describes the result as read from takes it.
TEST_P(DataAccess, AddedRowsGoIntoTheRelationTheQueryNames) {
    // The view goes first because it depends on the table: PostgreSQL refuses to drop a table that
    // a view still uses.
    exec("DROP VIEW IF EXISTS data_shop");
    exec("DROP TABLE IF EXISTS data_shared");
    exec("CREATE TABLE data_shared (qvTree TEXT, qvItemId INTEGER, qvText TEXT)");
    // The view leaves out qvTree and renames qvText, so a row added through it can carry neither
    // the mark nor the base table's column name.
    exec("CREATE VIEW data_shop AS SELECT qvItemId, qvText AS qvLabel FROM data_shared WHERE qvTree = 'shop'");
    // The one statement that both triggers run. It supplies 'shop' itself, which is how a row that
    // went through the view is recognised.
    const std::string fileUnderShop = "INSERT INTO data_shared VALUES ('shop', NEW.qvItemId, NEW.qvLabel);";
    if (isPostgres()) {
        // A PostgreSQL trigger calls a function, where SQLite takes the statements in the trigger
        // itself. OR REPLACE is needed because dropping the view removes the trigger but not the
        // function, which is still there on the next run.
        exec("CREATE OR REPLACE FUNCTION data_shop_add() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN " +
             fileUnderShop + " RETURN NEW; END$$");
        exec("CREATE TRIGGER data_shop_add INSTEAD OF INSERT ON data_shop FOR EACH ROW EXECUTE FUNCTION "
             "data_shop_add()");
    } else {
        exec("CREATE TRIGGER data_shop_add INSTEAD OF INSERT ON data_shop BEGIN " + fileUnderShop + " END");
    }
    // The schema that holds the tables by default: public in PostgreSQL, main in SQLite.
    const std::string schema = isPostgres() ? "public" : "main";
    const struct {
        std::string addQuery;
        std::string label;  // the column of the text
    } cases[] = {
        {"SELECT * FROM data_shop", "QVLABEL"},
        {"select qvItemId, qvLabel from DATA_SHOP as s where 1 = 0 order by 1", "qvlabel"},
        {"SELECT * FROM " + schema + ".DATA_MENU WHERE qvItemId < 0", "qvText"},
        {"SELECT * FROM (SELECT * FROM data_menu) AS m", "QVTEXT"},
    };
    // Raised before use, so the four cases add ids 11 to 14, clear of the ids 1 to 3 from SetUp.
    int32_t id = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addQuery);
        // Two of the queries can return no rows at all; the recordset still has to know its
        // columns for the assignments below.
        Ref<Object> rs = openRecordset(c.addQuery, 2);
        call(rs, "Addnew");
        assignColumn(rs, Variant("QVITEMID"), Variant(++id));
        assignColumn(rs, Variant(c.label), Variant("row " + std::to_string(id)));
        call(rs, "Update");
        call(rs, "Close");
    }
    // The 'shop' mark shows that the trigger filed both rows; an INSERT into the base table would
    // have left qvTree null.
    EXPECT_EQ(rows("SELECT qvTree, qvItemId, qvText FROM data_shared ORDER BY qvItemId"),
              (std::vector<std::string>{"shop|11|row 11", "shop|12|row 12"}));
    // Ids 13 and 14 come from the schema-qualified query and from the subquery, both of which end
    // in data_menu.
    EXPECT_EQ(rows("SELECT qvItemId, qvText FROM data_menu WHERE qvItemId > 10 ORDER BY qvItemId"),
              (std::vector<std::string>{"13|row 13", "14|row 14"}));
    exec("DROP VIEW data_shop");
    exec("DROP TABLE data_shared");
}

TEST_P(DataAccess, AMissingColumnIsToldApartFromOtherFailures) {
    Ref<Object> rs = openRecordset("SELECT * FROM data_menu", 2);
    // Without AddNew there is no new row to take the value, so the assignment is refused even
    // though the column exists.
    expectError([&] { assignColumn(rs, Variant("QVTEXT"), Variant("no AddNew")); }, data_errors::kNotUpdatable);
    call(rs, "Addnew");
    assignColumn(rs, Variant("QVITEMID"), Variant(int32_t(10)));
    // The unknown column is reported at the assignment, before anything is sent, and the new row
    // stays open for the values that follow.
    Error missing = errorOf([&] { assignColumn(rs, Variant("QVDATE"), Variant("2024-01-01")); });
    EXPECT_EQ(missing.code(), errors::kColumnNotFound);
    EXPECT_EQ(missing.source(), "ADODB.Recordset");
    assignColumn(rs, Variant("QVTEXT"), Variant("kept"));
    call(rs, "Update");  // the row without the missing column is stored
    // A row that the database refuses (QVTEXT is NOT NULL) is a driver error.
    call(rs, "Addnew");
    assignColumn(rs, Variant("QVITEMID"), Variant(int32_t(11)));
    assignColumn(rs, Variant("QVTEXT"), Variant::null());
    // Assigning the null above succeeds; the database applies NOT NULL only when Update sends the
    // row.
    Error refused = errorOf([&] { call(rs, "Update"); });
    EXPECT_EQ(refused.code(), data_errors::kDriver);
    // PostgreSQL has a state of its own for a null in a NOT NULL column. For SQLite the test asks
    // only that some state in brackets is there.
    EXPECT_NE(refused.description().find(isPostgres() ? "[23502]" : "["), std::string::npos);
    call(rs, "Close");
    // Only the row with id 10 was stored; the refused one with id 11 left nothing behind.
    EXPECT_EQ(rows("SELECT qvText FROM data_menu WHERE qvItemId >= 10"), std::vector<std::string>{"kept"});

    // A read-only recordset (the default lock type) adds no rows.
    Ref<Object> readOnly = ComponentRegistry::instance().create("ADODB.Recordset");
    readOnly->set("ActiveConnection", conn_);
    readOnly->let("Source", Variant("SELECT * FROM data_menu"));
    call(readOnly, "Open");
    expectError([&] { call(readOnly, "Addnew"); }, data_errors::kNotUpdatable);
}

TEST_P(DataAccess, RollbackUndoesADeleteAndInserts) {
    const std::vector<std::string> before = rows("SELECT qvItemId, qvText FROM data_menu ORDER BY qvItemId");
    auto replaceRows = [&] {
        // BeginTrans returns the nesting level, which is 1 because transactions do not nest here.
        EXPECT_EQ(call(conn_, "BeginTrans").toI4(), 1);
        exec("DELETE FROM data_menu");
        // The recordset works on conn_, so its inserts belong to the same transaction as the
        // DELETE and are undone or kept with it.
        Ref<Object> rs = openRecordset("SELECT * FROM data_menu", 2);
        for (int32_t id = 100; id < 103; ++id) {
            call(rs, "Addnew");
            assignColumn(rs, Variant("QVITEMID"), Variant(id));
            assignColumn(rs, Variant("QVTEXT"), Variant("new"));
            call(rs, "Update");
        }
        call(rs, "Close");
    };
    replaceRows();
    call(conn_, "RollBackTrans");
    EXPECT_EQ(rows("SELECT qvItemId, qvText FROM data_menu ORDER BY qvItemId"), before);

    // The same changes again, now committed. Its BeginTrans also shows that the rollback really
    // ended the first transaction.
    replaceRows();
    call(conn_, "CommitTrans");
    EXPECT_EQ(rows("SELECT qvItemId, qvText FROM data_menu ORDER BY qvItemId"),
              (std::vector<std::string>{"100|new", "101|new", "102|new"}));

    expectError([&] { call(conn_, "CommitTrans"); }, data_errors::kNoTransaction);
    expectError([&] { call(conn_, "RollBackTrans"); }, data_errors::kNoTransaction);
    call(conn_, "BeginTrans");
    // The refused second BeginTrans leaves the first transaction active, and the DELETE below runs
    // inside it.
    expectError([&] { call(conn_, "BeginTrans"); }, data_errors::kTransactionActive);
    // Closing with a transaction open undoes it.
    exec("DELETE FROM data_menu");
    call(conn_, "Close");
    call(conn_, "Open", {connect_});
    // The three rows are the committed 100 to 102: the DELETE was undone when the connection
    // closed.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM data_menu"), std::vector<std::string>{"3"});
}

// The stores' checked saves: beginWriteTrans holds the database's write
// lock from its start on SQLite, so a second writer cannot go on until the
// first commits or rolls back; elsewhere it is a transaction as
// beginTrans makes one (the store adds the database's own lock).
TEST_P(DataAccess, AWriteTransactionHoldsTheWriteLockFromItsStart) {
    // Gives access to the C++ methods of the connection itself. The reference stays valid because
    // conn_ keeps the object alive.
    Connection& typed = *refCast<Connection>(conn_);
    EXPECT_EQ(typed.dbmsName(), isPostgres() ? "PostgreSQL" : "SQLite");
    typed.beginWriteTrans();
    expectError([&] { typed.beginWriteTrans(); }, data_errors::kTransactionActive);
    exec("DELETE FROM data_menu WHERE qvItemId = 3");
    if (!isPostgres()) {
        // Another connection that writes waits for the lock, then gives up
        // (the driver's Timeout, in milliseconds).
        Ref<Connection> other = make<Connection>();
        // Opens the same database file, with a wait of 50 ms so that the expected failure comes
        // quickly.
        other->open(connect_ + ";Timeout=50");
        // This delete is for row 2 and the open transaction removed row 3: the lock covers the
        // whole database, not single rows.
        expectError([&] { other->execute("DELETE FROM data_menu WHERE qvItemId = 2"); }, data_errors::kDriver);
        call(conn_, "RollBackTrans");
        other->execute("DELETE FROM data_menu WHERE qvItemId = 2");
        // The rollback brought row 3 back and the other connection then deleted row 2, so 1 and 3
        // remain.
        EXPECT_EQ(rows("SELECT qvItemId FROM data_menu ORDER BY qvItemId"), (std::vector<std::string>{"1", "3"}));
    } else {
        call(conn_, "CommitTrans");
        // Here row 3 is gone for good, and nothing has touched row 2.
        EXPECT_EQ(rows("SELECT qvItemId FROM data_menu ORDER BY qvItemId"), (std::vector<std::string>{"1", "2"}));
    }
    // Both branches have ended the transaction, so there is none left to commit.
    expectError([&] { call(conn_, "CommitTrans"); }, data_errors::kNoTransaction);
}

TEST_P(DataAccess, PasswordsNeverReachAnErrorDescription) {
    // A driver that cannot be loaded echoes its path: a password that also
    // appears there is masked as well.
    Ref<Object> conn = ComponentRegistry::instance().create("ADODB.Connection");
    // The password occurs twice, as the PWD value and inside the driver's file name, so masking
    // the PWD value alone would still let it through in the path.
    Error e = errorOf([&] { call(conn, "Open", {"Driver=/nonexistent/Hunter2pw.so;Uid=u;PWD=Hunter2pw"}); });
    EXPECT_EQ(e.code(), data_errors::kDriver);
    EXPECT_NE(e.description().find("[01000]"), std::string::npos) << e.description();
    EXPECT_EQ(e.description().find("Hunter2pw"), std::string::npos) << e.description();
    // The mask has to be present as well: a description that had merely dropped the text would
    // pass the check above.
    EXPECT_NE(e.description().find("****"), std::string::npos) << e.description();

    if (isPostgres()) {
        // The right server and user with a wrong password.
        std::string wrong = connect_;
        for (const std::string& secret : connectStringSecrets(connect_))
            wrong.replace(wrong.find(secret), secret.size(), "Wr0ngSecret");
        // Uses the connection that failed to open above. It must count as closed, or this Open
        // would give kOpen instead of a driver error.
        e = errorOf([&] { call(conn, "Open", {wrong}); });
        EXPECT_EQ(e.code(), data_errors::kDriver);
        EXPECT_NE(e.description().find("[08001]"), std::string::npos) << e.description();
        EXPECT_EQ(e.description().find("Wr0ngSecret"), std::string::npos) << e.description();
    }
}

// The names appear as a suffix, as in Db/DataAccess.ValuesComeBackTyped/sqlite. GoogleTest allows
// only letters, digits and underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(Db, DataAccess, ::testing::Values(Backend{"sqlite"}, Backend{"postgres"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DataAccessSetup, DriverFailuresNameTheirSqlState) {
    // Repeated here because this test has no fixture, and it may be the only one that runs.
    registerDataComponents(ComponentRegistry::instance());
    struct Case {
        const char* connect;
        const char* state;
    } cases[] = {
        {"Driver=/nonexistent/libnothing.so;Database=x", "[01000]"},
        {"DSN=qv_no_such_dsn", "[IM002]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connect);
        Ref<Object> conn = ComponentRegistry::instance().create("ADODB.Connection");
        Error e = errorOf([&] { call(conn, "Open", {c.connect}); });
        EXPECT_EQ(e.code(), data_errors::kDriver);
        EXPECT_EQ(e.source(), "ADODB.Connection");
        // The state has to follow the action directly, so the description starts with, for
        // example, "Open failed: [IM002]".
        EXPECT_EQ(e.description().rfind(std::string("Open failed: ") + c.state, 0), 0u) << e.description();
    }
}

}  // namespace
}  // namespace qv
