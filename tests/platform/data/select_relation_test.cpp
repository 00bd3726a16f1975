// The reader of the relation an add query selects from: every query that
// names one relation gives its name parts; everything else gives none, so
// the recordset falls back to the driver's description instead of guessing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/select_relation.h"

namespace qv {

// Placed in qv beside SqlNamePart, because GoogleTest looks it up in the type's own namespace. The
// prefix tells apart two parts that differ only in the flag.
void PrintTo(const SqlNamePart& p, std::ostream* os) { *os << (p.quoted ? "quoted " : "bare ") << p.text; }

namespace {

using Parts = std::vector<SqlNamePart>;

// The text of a part is the name without its delimiters and with doubled quotes undone. The flag
// records whether it was delimited, since a database folds the case of bare names only.
SqlNamePart bare(const char* text) { return {text, false}; }
SqlNamePart quoted(const char* text) { return {text, true}; }

// Name parts come outermost first and keep the case they were written in. A FROM inside a string,
// comment, dollar quote, parentheses or IS DISTINCT FROM is not the clause looked for.
TEST(SelectedRelation, NamesTheOneRelationOfASelect) {
    const struct {
        const char* sql;
        Parts expected;
    } cases[] = {
        {"SELECT * FROM shop_menu", {bare("shop_menu")}},
        {"select * from Shop_Menu;", {bare("Shop_Menu")}},
        {"  SELECT qvItemId, qvText\n  FROM menu\nWHERE qvTree = 'FROM x, y' ORDER BY 1  ", {bare("menu")}},
        {"SELECT * FROM public.shop_menu m WHERE m.qvLevel >= 0", {bare("public"), bare("shop_menu")}},
        {"SELECT * FROM qvdb.public.menu", {bare("qvdb"), bare("public"), bare("menu")}},
        {"SELECT * FROM \"Shop \"\"Menu\"\"\" AS s", {quoted("Shop \"Menu\"")}},
        {"SELECT * FROM \"my schema\".\"menu.items\"", {quoted("my schema"), quoted("menu.items")}},
        {"SELECT * FROM `menu` LIMIT 10", {quoted("menu")}},
        {"SELECT * FROM [menu items] ORDER BY qvItemId", {quoted("menu items")}},
        {"SELECT * FROM \"FROM\"", {quoted("FROM")}},
        {"SELECT (SELECT MAX(x) FROM other) AS m, EXTRACT(YEAR FROM d) FROM menu", {bare("menu")}},
        {"SELECT a IS DISTINCT FROM b FROM menu", {bare("menu")}},
        {"SELECT 'it''s' AS t, E'\\' FROM x' AS u, $$ FROM y $$ AS v FROM menu", {bare("menu")}},
        {"SELECT * -- FROM commented\nFROM /* not this FROM x */ menu -- trailing", {bare("menu")}},
        {"SELECT * FROM menu WHERE qvItemId IN (SELECT id FROM other UNION SELECT id FROM third)", {bare("menu")}},
        {"SELECT * FROM menu FOR UPDATE", {bare("menu")}},
        {"SELECT * FROM menü", {bare("menü")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(selectedRelation(c.sql), c.expected);
    }
}

// An empty result means that no single name can be relied on: several relations, a subquery or
// function, a set operation, a second statement, more than three parts, or text left unclosed.
// Even the nested comment is refused; PostgreSQL nests comments, while SQLite ends one at the
// first closing mark.
TEST(SelectedRelation, NamesNothingWhereNoSingleRelationIsRead) {
    const char* const cases[] = {
        "",
        "DELETE FROM menu",
        "WITH m AS (SELECT * FROM menu) SELECT * FROM m",
        "SELECT 1",
        "SELECT * FROM menu, other",
        "SELECT * FROM menu JOIN other ON menu.id = other.id",
        "SELECT * FROM menu m LEFT JOIN other o USING (id)",
        "SELECT * FROM menu NATURAL JOIN other",
        "SELECT * FROM (SELECT * FROM menu) AS m",
        "SELECT * FROM ONLY menu",
        "SELECT * FROM generate_series(1, 3)",
        "SELECT * FROM menu AS m(a, b)",
        "SELECT * FROM menu UNION SELECT * FROM other",
        "SELECT * FROM menu WHERE x = 1 EXCEPT SELECT * FROM other",
        "SELECT * FROM menu; DELETE FROM menu",
        "SELECT * FROM menu INDEXED BY menu_index",
        "SELECT * FROM a.b.c.d",
        "SELECT * FROM menu.",
        "SELECT * FROM \"menu",
        "SELECT * FROM \"\"",
        "SELECT 'unclosed FROM menu",
        "SELECT * FROM menu /* unclosed",
        "SELECT * FROM menu /* nested /* comment */ */",
        "SELECT * FROM menu WHERE (x = 1",
        "SELECT * FROM menu WHERE x = 1)",
        "SELECT * FROM 42",
    };
    for (const char* sql : cases) {
        SCOPED_TRACE(sql);
        // Refusal is an empty list and not an exception, even for broken SQL, so the caller can go
        // straight on to its fallback.
        EXPECT_EQ(selectedRelation(sql), Parts{});
    }
}

}  // namespace
}  // namespace qv
