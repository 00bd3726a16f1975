/*
 * Checks the HTML a Tree writes to its response: the table for the tree, the table for one item,
 * and the whole page that nests item tables in blockquotes. The tests attach a response object,
 * call a show method and compare what arrived. Recorder serves where piece boundaries, counts or
 * refused writes matter, and a ScriptingContext's response where the joined bytes matter. Two
 * constants fix the table layouts. The whole-page test builds its expected text from the table
 * methods themselves, so it checks order and nesting, not the layout again.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/tree/tree.h"
#include "platform/automation/class_info.h"
#include "platform/page/scripting_context.h"
#include "tests/support/temp_folder.h"

namespace qv {
namespace {

using Pieces = std::vector<std::string>;

// Drops the piece boundaries, so a recorded run can be compared with a response body, which is one
// string, or searched for text that spans several pieces.
std::string joined(const Pieces& pieces) {
    std::string out;
    for (const std::string& p : pieces) out += p;
    return out;
}

// A response object that keeps each Write call as one piece, and can be
// told to fail the call for one given piece (or to count, not keep).
class Recorder final : public Object {
public:
    void write(const std::string& text) {
        // The comparison is with the whole piece, so failing "</td>\r\n" leaves "</td></tr>\r\n"
        // alone. The throw comes before the counters and the list are touched, so a refused write
        // leaves no trace in them.
        if (failOn && text == *failOn) throw Error(0x80004005u, "Recorder", "write refused");
        ++calls;
        bytes += text.size();
        // Counted even when keep is false, which lets a test on a very large page check its
        // nesting without holding the text.
        if (text == "<BLOCKQUOTE>") ++blockquotes;
        if (keep) pieces.push_back(text);
    }
    // write is not virtual, so code that holds the recorder only as an Object reaches it through
    // this entry, under the name Write with one by-value argument. The static is built on the
    // first call and shared by later ones.
    const ClassInfo& classInfo() const override {
        static const ClassInfo info =
            ClassBuilder<Recorder>("Recorder", "Recorder")
                .method<&Recorder::write>("Write", {byVal("varText")})
                .build();
        return info;
    }

    Pieces pieces;
    // Empty means that no write is refused. A set value refuses every matching write, not just the
    // first, until it is reset.
    std::optional<std::string> failOn;
    bool keep = true;
    int64_t calls = 0, bytes = 0, blockquotes = 0;
};

// What a run of `show` on `tree` writes, piece by piece.
template <class F>
Pieces piecesOf(Tree& tree, F&& show) {
    // A new recorder for each call, so the result holds only what this run of show wrote. Tests
    // that expect show to throw attach their own recorder instead, because an exception would
    // leave here without returning the pieces.
    Ref<Recorder> recorder = make<Recorder>();
    tree.setMResponse(recorder);
    show();
    // The tree is left with no response, so a caller that wants to write to another one must set
    // it after this call, not before.
    tree.setMResponse(nullptr);
    return recorder->pieces;
}

// The tree table of a configured tree with an empty ACL, written out in
// full from the page layout.
const Pieces kTreeTable = {
    "<table border=1 cellspacing=1 width='550'>\r\n",
    "<tr>\r\n", "<td colspan=2>\r\n", "<table border=0 cellspacing=1 width='550'>\r\n", "<tr>\r\n",
    "<td align=left width='33%'>", "<font face=arial size=2><b>Name : </b>Main &amp; &lt;side&gt;</font>", "</td>\r\n",
    "<td align=left width='33%'>", "<font face=arial size=2><b>DataSource : </b>ODBC</font>", "</td>\r\n",
    "<td align=left width='34%'>", "<font face=arial size=2><b>Type : </b>menu</font>", "</td>\r\n",
    "</tr>\r\n", "</table>", "</td>\r\n", "</tr>\r\n",
    "<tr>\r\n", "<td colspan=2>\r\n", "<table border=0 cellspacing=1 width='550'>\r\n",
    "<tr><td align=right width='25%' valign=top>",
    "<b><font face=arial size=2>&nbsp;&nbsp;Description : </font></b></td>", "<td width='75%'>",
    "<font face=arial size=2>The &quot;main&quot; menu's tree&nbsp;</font>", "</td></tr>\r\n",
    "</table>\r\n", "</td>\r\n", "</tr>\r\n",
    "<tr>\r\n", "<td align=left colspan=2 width='100%'>", "<table border=0 cellspacing=1 width='550'>\r\n", "<tr>\r\n",
    "<td align=left colspan=2 width='100%'>", "<b><font face=arial size=2>Text properties : </font></b>",
    "</td></tr>\r\n",
    "<tr><td align=right width='25%' valign=top>",
    "<b><font face=arial size=2>&nbsp;&nbsp;PhysicalPath : </font></b></td>", "<td width='75%'>",
    "<font face=arial size=2>/srv/site/trees/main.txt&nbsp;</font>", "</td></tr>\r\n",
    "</table>", "</td>\r\n", "</tr>\r\n",
    "<tr>\r\n", "<td align=left colspan=2 width='100%'>", "<table border=0 cellspacing=1 width='550'>\r\n", "<tr>\r\n",
    "<td align=left colspan=2 width='100%'>", "<b><font face=arial size=2>ODBC properties : </font></b>",
    "</td></tr>\r\n",
    "<tr><td align=right width='25%' valign=top>",
    "<b><font face=arial size=2>&nbsp;&nbsp;ConnectString : </font></b></td>", "<td width='75%'>",
    "<font face=arial size=2>DSN=menus;UID=web;PWD=****;&nbsp;</font>", "</td></tr>\r\n",
    "<tr><td align=right width='25%' valign=top>",
    "<b><font face=arial size=2>&nbsp;&nbsp;SQLSelectString : </font></b></td>", "<td width='75%'>",
    "<font face=arial size=2>SELECT * FROM items WHERE lvl &lt; 3&nbsp;</font>", "</td></tr>\r\n",
    "<tr><td align=right width='25%' valign=top>",
    "<b><font face=arial size=2>&nbsp;&nbsp;SQLAddString : </font></b></td>", "<td width='75%'>",
    "<font face=arial size=2>SELECT * FROM items&nbsp;</font>", "</td></tr>\r\n",
    "<tr><td align=right width='25%' valign=top>",
    "<b><font face=arial size=2>&nbsp;&nbsp;SQLCleanString : </font></b></td>", "<td width='75%'>",
    "<font face=arial size=2>DELETE FROM items&nbsp;</font>", "</td></tr>\r\n",
    "</table>", "</td>\r\n", "</tr>\r\n",
    "<tr><td align=left colspan=2 width='100%'>", "<font face=arial size=2><b>ACL : </b>", "none", "</font>",
    "</td></tr>\r\n",
    "</table>\r\n",
};

// The values are picked to meet the escaping rules: &, <, > and the double quote come out as
// entities in kTreeTable, while the apostrophe in "menu's" stays as it is. The ACL is not filled,
// which gives the "none" in the last row. A change to a value here needs the same change in
// kTreeTable.
Ref<Tree> configuredTree() {
    Ref<Tree> tree = make<Tree>();
    tree->setName("Main & <side>");
    tree->setDataSource("ODBC");
    tree->setTreeType("menu");
    tree->setDescription("The \"main\" menu's tree");
    tree->setPhysicalPath("/srv/site/trees/main.txt");
    // kTreeTable expects PWD=****; here, with the DSN, the UID and the closing semicolon kept.
    tree->setConnectString("DSN=menus;UID=web;PWD=s3cret;");
    tree->setSqlSelectString("SELECT * FROM items WHERE lvl < 3");
    tree->setSqlAddString("SELECT * FROM items");
    tree->setSqlCleanString("DELETE FROM items");
    return tree;
}

// `pieces` with the one piece `from` replaced by `to`.
Pieces replaced(Pieces pieces, const std::string& from, const Pieces& to) {
    // Only the first match is replaced, and the function returns at once because the erase and
    // insert shift the later indexes. Replacing "none" in {"a", "none", "b"} by {"x;", "y;"} gives
    // {"a", "x;", "y;", "b"}; an empty list for `to` just removes the piece.
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i] != from) continue;
        pieces.erase(pieces.begin() + static_cast<ptrdiff_t>(i));
        pieces.insert(pieces.begin() + static_cast<ptrdiff_t>(i), to.begin(), to.end());
        return pieces;
    }
    // Without this, a change in the layout could make the replacement do nothing, and the test
    // would compare against the wrong expectation. The failure is recorded but not fatal, so the
    // unchanged pieces are still returned.
    ADD_FAILURE() << "no piece " << from;
    return pieces;
}

// Compares piece by piece first, which also fixes how the output is split into Write calls, then
// as one body. The final part adds access entries to the same tree and expects only the ACL row to
// change.
TEST(DebugPages, TreeTable) {
    Ref<Tree> tree = configuredTree();
    EXPECT_EQ(piecesOf(*tree, [&] { tree->showDebugTreeInfo(); }), kTreeTable);

    // The same bytes reach a page's Response.
    Ref<ScriptingContext> context = make<ScriptingContext>("/tmp", "/page.asp");
    // Needed because piecesOf has just cleared the tree's response.
    tree->setMResponse(context->response());
    tree->showDebugTreeInfo();
    EXPECT_EQ(context->response()->body(), joined(kTreeTable));

    // Each entry is written as its own piece, the name followed by a semicolon, and the "CORP"
    // argument does not appear in the row. The two pieces take the place of the single "none".
    tree->acl()->add("Admins", "CORP", 0, 1);
    tree->acl()->add("Editors", "CORP", 0, 1);
    EXPECT_EQ(piecesOf(*tree, [&] { tree->showDebugTreeInfo(); }),
              replaced(kTreeTable, "none", {"Admins;", "Editors;"}));
}

// The second case has a password in braces that contains semicolons and a doubled closing brace.
// Its value runs from {a up to the single } before the last semicolon, so all of {a;b}};c} becomes
// ****. Masking only up to the first semicolon would leave b}};c} on the page. A string with no
// password must come through unchanged.
TEST(DebugPages, ConnectStringPasswordsAreMasked) {
    const struct {
        const char* connectString;
        const char* shown;
    } cases[] = {
        {"DSN=menus;PWD=s3cret", "DSN=menus;PWD=****"},
        {"Driver={SQLite3};Database=/x.db;Password={a;b}};c};", "Driver={SQLite3};Database=/x.db;Password=****;"},
        {"DSN=menus;UID=web", "DSN=menus;UID=web"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connectString);
        Ref<Tree> tree = make<Tree>();
        tree->setConnectString(c.connectString);
        const std::string page = joined(piecesOf(*tree, [&] { tree->showDebugTreeInfo(); }));
        // The cell's opening and closing tags are part of the search, so the shown string must be
        // the entire value; extra text left before or after the mask would make the search fail.
        EXPECT_NE(page.find(std::string("<font face=arial size=2>") + c.shown + "&nbsp;</font>"), std::string::npos);
        EXPECT_EQ(page.find("s3cret"), std::string::npos);
    }
}

// The item table of an item with an access list and a blank back link.
const Pieces kItemTable = {
    "<table border=1 cellspacing=1 width='550'>\r\n",
    "<tr>\r\n", "<td colspan=2>\r\n", "<table border=0 cellspacing=1 width='550'>\r\n", "<tr>\r\n",
    "<td align=left width='20%'>", "<font face=arial size=2><b>Level : </b>1</font>", "</td>\r\n",
    "<td align=left width='20%'>", "<font face=arial size=2><b>ID : </b>2</font>", "</td>\r\n",
    "<td align=left width='20%'>", "<font face=arial size=2><b>ParentID : </b>1</font>", "</td>\r\n",
    "<td align=left width='20%'>", "<font face=arial size=2><b>ChildID : </b>3</font>", "</td>\r\n",
    "<td align=left width='20%'>", "<font face=arial size=2><b>SiblingID : </b>-2</font>", "</td>\r\n",
    "</tr>\r\n", "</table>",
    "<table border=0 cellspacing=1 width='550'>\r\n", "<tr>\r\n",
    "<td align=left width='33%'>", "<font face=arial size=2><b>ItemDate : </b>2003-01-02</font>", "</td>\r\n",
    "<td align=left width='33%'>", "<font face=arial size=2><b>LikeAFolder : </b>True</font>", "</td>\r\n",
    "<td align=left width='34%'>", "<font face=arial size=2><b>ShortCut : </b>products</font>", "</td>\r\n",
    "</tr>\r\n", "</table>", "</td>\r\n", "</tr>\r\n",
    "<tr><td align=left colspan=2 width='100%'>", "<font face=arial size=2><b>ACL : </b>", "Admins;", "Editors;",
    "</font>", "</td></tr>\r\n",
    "<tr><td align=left colspan=2 width='100%'>", "<table border=0 cellspacing=1 width='550'>\r\n", "<tr>\r\n",
    "<td align=left colspan=2 width='100%'>", "<b><font face=arial size=2>Link : </font></b>", "</td></tr>\r\n",
    "<tr><td align=right width='20%'>", "<b><font face=arial size=2>&nbsp;&nbsp;Href : </font></b></td>",
    "<td width='80%'>", "<font face=arial size=2>/products/?a=1&amp;b=2&nbsp;</font>", "</td></tr>\r\n",
    "<tr><td align=right width='20%'>", "<b><font face=arial size=2>&nbsp;&nbsp;Target : </font></b></td>",
    "<td width='80%'>", "<font face=arial size=2>main&nbsp;</font>", "</td></tr>\r\n",
    "<tr><td align=right width='20%'>", "<b><font face=arial size=2>&nbsp;&nbsp;Text : </font></b></td>",
    "<td width='80%'>", "<font face=arial size=2 color='#FF0000'>Products &amp; &lt;Services&gt;&nbsp;</font>",
    "</td></tr>\r\n",
    "</table>", "</td></tr>\r\n",
    "</table>\r\n",
};

// The back-link row of an item whose back link is Home, /, _top.
const Pieces kBackLinkRow = {
    "<tr><td align=left colspan=2 width='100%'>", "<table border=0 cellspacing=1 width='550'>\r\n", "<tr>\r\n",
    "<td colspan=2 align=left width='100%'>", "<b><font face=arial size=2>BackLink : </font><b><br>",
    "</td></tr>\r\n",
    "<tr><td align=right width='20%'>", "<b><font face=arial size=2>&nbsp;&nbsp;Href : </font></b></td>",
    "<td width='80%'>", "<font face=arial size=2>/&nbsp;</font>", "</td></tr>\r\n",
    "<tr><td align=right width='20%'>", "<b><font face=arial size=2>&nbsp;&nbsp;Target : </font></b></td>",
    "<td width='80%'>", "<font face=arial size=2>_top&nbsp;</font>", "</td></tr>\r\n",
    "<tr><td align=right width='20%'>", "<b><font face=arial size=2>&nbsp;&nbsp;Text : </font></b></td>",
    "<td width='80%'>", "<font face=arial size=2>Home&nbsp;</font>", "</td></tr>\r\n",
    "</table>", "</td></tr>\r\n",
};

// Matches kItemTable field by field. The sibling id is not set, so the -2 in the table is the
// value a new Item starts with. The & and the angle brackets in the link check that both Href and
// Text are escaped.
Ref<Item> exampleItem() {
    Ref<Item> item = make<Item>();
    item->setLevel(1);
    item->setId(2);
    item->setParentId(1);
    item->setChildId(3);
    item->setItemDate("2003-01-02");
    item->setLikeAFolder(true);
    item->setShortCut("products");
    item->acl()->add("Admins", "CORP", 0, 1);
    item->acl()->add("Editors", "CORP", 0, 1);
    item->link()->setHref("/products/?a=1&b=2");
    item->link()->setTarget("main");
    item->link()->setText("Products & <Services>");
    return item;
}

// Each case starts from a new exampleItem, so a change to one item's back link or ACL cannot reach
// the next case. The tree needs no root or name, since the item is passed in and the tree supplies
// the response.
TEST(DebugPages, ItemTable) {
    Ref<Tree> tree = make<Tree>();
    Pieces withBackLink = kItemTable;
    // The row goes before the last piece, the "</table>\r\n" that closes the outer table, so it
    // follows the Link row.
    withBackLink.insert(withBackLink.end() - 1, kBackLinkRow.begin(), kBackLinkRow.end());
    Pieces noAccess = replaced(kItemTable, "Admins;", {"none"});
    // The expected list with two names becomes one with no names in two steps: "Admins;" has
    // already turned into "none", and "Editors;" is now removed by replacing it with nothing.
    noAccess = replaced(noAccess, "Editors;", {});
    const struct {
        const char* name;
        const char* backLinkText;
        bool emptyAcl;
        const Pieces& expected;
    } cases[] = {
        {"empty back link: no back-link row", "", false, kItemTable},
        {"blank back link: no back-link row", "   ", false, kItemTable},
        {"back link with a text", "Home", false, withBackLink},
        {"empty access list", "", true, noAccess},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<Item> item = exampleItem();
        // The text alone decides whether the row appears. Href and Target are set in all four
        // cases, yet the row is expected only for "Home"; three spaces count as no text.
        item->backLink()->setText(c.backLinkText);
        item->backLink()->setHref("/");
        item->backLink()->setTarget("_top");
        if (c.emptyAcl) item->setAcl(make<ACL>());
        EXPECT_EQ(piecesOf(*tree, [&] { tree->showDebugItemInfo(item); }), c.expected);
    }
    // Through the page's Response, byte for byte.
    Ref<ScriptingContext> context = make<ScriptingContext>("/tmp", "/page.asp");
    tree->setMResponse(context->response());
    Ref<Item> item = exampleItem();
    tree->showDebugItemInfo(item);
    EXPECT_EQ(context->response()->body(), joined(kItemTable));
}

// The tables skip what fails and go on: a refused write, an item that is
// not there, a missing response.
TEST(DebugPages, TablesSkipFailingPieces) {
    Ref<Tree> tree = configuredTree();
    Ref<Recorder> recorder = make<Recorder>();
    // Refuses a piece that occurs many times in the tree table. The expected list is the full
    // table without those pieces, so each refusal must cost exactly one piece and the writes after
    // it must go on.
    recorder->failOn = "</td>\r\n";
    tree->setMResponse(recorder);
    tree->showDebugTreeInfo();
    Pieces expected;
    for (const std::string& p : kTreeTable)
        if (p != "</td>\r\n") expected.push_back(p);
    EXPECT_EQ(recorder->pieces, expected);

    // No item: every value is left out, the access row says "none" and
    // the back-link row is shown with empty cells.
    recorder->pieces.clear();
    // The same recorder stays attached to the tree, so the refusal has to be lifted or the item
    // tables below would lose their "</td>\r\n" pieces too.
    recorder->failOn.reset();
    tree->showDebugItemInfo(nullptr);
    const std::string page = joined(recorder->pieces);
    EXPECT_EQ(page.find("Level : "), std::string::npos);
    EXPECT_NE(page.find("<font face=arial size=2><b>ACL : </b>none</font>"), std::string::npos);
    EXPECT_NE(page.find("BackLink : "), std::string::npos);
    size_t emptyCells = 0;
    for (size_t at = page.find("<td width='80%'></td></tr>\r\n"); at != std::string::npos;
         at = page.find("<td width='80%'></td></tr>\r\n", at + 1))
        ++emptyCells;
    // Three rows (Href, Target, Text) in the Link block and three in the BackLink block, each with
    // its value cell opened and closed but nothing between.
    EXPECT_EQ(emptyCells, 6u);
    // "</table>\r\n" is 10 characters long, so this checks that the table was closed in spite of
    // the missing values.
    EXPECT_EQ(page.substr(page.size() - 10), "</table>\r\n");

    // An item whose Link and ACL a page emptied.
    recorder->pieces.clear();
    Ref<Item> item = exampleItem();
    // Unlike the null item above, this one still has its own fields, so Level must be shown while
    // the link text is gone. A null ACL reads "none", just as an empty one does in the ItemTable
    // test.
    item->setLink(nullptr);
    item->setAcl(nullptr);
    tree->showDebugItemInfo(item);
    const std::string emptied = joined(recorder->pieces);
    EXPECT_NE(emptied.find("<b>Level : </b>1</font>"), std::string::npos);
    EXPECT_NE(emptied.find("ACL : </b>none</font>"), std::string::npos);
    EXPECT_EQ(emptied.find("Products"), std::string::npos);

    // There is nothing to compare without a response. The check is that neither call lets an error
    // out, since an escaping exception would fail the test.
    tree->setMResponse(nullptr);
    tree->showDebugTreeInfo();
    tree->showDebugItemInfo(item);
}

// root (with a loaded sibling) has two loaded children; the first has a
// child in its store that was not loaded.
struct TwoLevelTree {
    // The ids and the object links are set separately. The ids say which items exist in the store,
    // while addChild and addSibling make the links between loaded items. For `first` the two
    // differ on purpose: it names child 3, but no child is linked, and the whole-page test expects
    // no nested run under it.
    TwoLevelTree() {
        tree = make<Tree>();
        tree->setName("two levels");
        root = make<Item>();
        root->link()->setText("root");
        root->setId(1);
        root->setChildId(2);
        root->setSiblingId(5);
        first = root->addChild();
        first->setId(2);
        first->setLevel(1);
        first->setChildId(3);  // in the store, not loaded
        first->setSiblingId(4);
        second = first->addSibling();
        second->setId(4);
        second->setLevel(1);
        other = root->addSibling();
        other->setId(5);
        for (const Ref<Item>& i : {root, first, second, other}) tree->loadedItems()->add(i);
        tree->setRoot(root);
        // Marks the hand-built items as complete, so showDebugInfo does not try to load from a
        // data source that was never set.
        tree->setLoaded(true);
    }
    Ref<Tree> tree;
    Ref<Item> root, first, second, other;
};

// A run of siblings sits in one BLOCKQUOTE and each item in another. An item's element stays open
// around its children's run, so root's closing tags come after both children, and `other` follows
// as the next item of the outer run.
TEST(DebugPages, WholePageNestsEachRunAndEachItem) {
    TwoLevelTree t;
    Tree& tree = *t.tree;
    auto table = [&](const Ref<Item>& item) { return joined(piecesOf(tree, [&] { tree.showDebugItemInfo(item); })); };
    const std::string open = "<BLOCKQUOTE><font face=arial size=2><b>", close = "</b></font></BLOCKQUOTE>";
    const std::string expected =
        "<HTML><HEAD><TITLE>Quorvel DeBug Info</TITLE></HEAD><BODY bgcolor='#FFFFFF'>" +
        joined(piecesOf(tree, [&] { tree.showDebugTreeInfo(); })) +
        "<BLOCKQUOTE>" +                                       // the roots
        open + table(t.root) +                                 //
        "<BLOCKQUOTE>" +                                       //   the root's children
        open + table(t.first) + close +                        //
        open + table(t.second) + close +                       //
        "</BLOCKQUOTE>" +                                      //
        close +                                                //
        open + table(t.other) + close +                        //
        "</BLOCKQUOTE>" +                                      //
        "</body></HTML>";
    // Set only after the expected text is built, because each table in it goes through piecesOf,
    // which clears the response.
    Ref<ScriptingContext> context = make<ScriptingContext>("/tmp", "/page.asp");
    tree.setMResponse(context->response());
    tree.showDebugInfo();
    EXPECT_EQ(context->response()->body(), expected);
    EXPECT_EQ(tree.loadedItems()->count(), 4);  // loaded already: no second load
}

// The page and its walk catch nothing: what was written stays, and the
// closing tags are not written.
TEST(DebugPages, WholePageFailures) {
    {
        SCOPED_TRACE("no root item");
        Ref<Tree> tree = make<Tree>();
        tree->setLoaded(true);
        Ref<Recorder> recorder = make<Recorder>();
        tree->setMResponse(recorder);
        try {
            // The line after this call is reached only if nothing was thrown, so a page that
            // silently swallows the error fails the test.
            tree->showDebugInfo();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), 91u);
        }
        const Pieces& p = recorder->pieces;
        // A fatal check, because the next line steps back three pieces from the end and must not
        // go past the beginning.
        ASSERT_GE(p.size(), 3u);
        // The run and the item's element were already opened when the missing root raised the
        // error, so these opening pieces are the last ones written.
        EXPECT_EQ(Pieces(p.end() - 3, p.end()),
                  (Pieces{"<BLOCKQUOTE>", "<BLOCKQUOTE>", "<font face=arial size=2><b>"}));
    }
    {
        SCOPED_TRACE("a write that fails in the walk");
        TwoLevelTree t;
        Ref<Recorder> recorder = make<Recorder>();
        // The walk writes this piece to close an item's element, and the item tables do not
        // contain it. The first item to finish is the deepest one on the first path, here `first`,
        // so the failure comes there and not at root.
        recorder->failOn = "</b></font>";
        t.tree->setMResponse(recorder);
        try {
            t.tree->showDebugInfo();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.source(), "Recorder");
        }
        // It stopped in the first child's element, before the second child.
        EXPECT_EQ(recorder->blockquotes, 4);
        // The last piece kept is the end of the first child's table, as the refused closing piece
        // was not recorded.
        EXPECT_NE(recorder->pieces.back().find("</table>"), std::string::npos);
    }
    {
        SCOPED_TRACE("no response: loads, then fails at the first write");
        qv::testing::TempFolder folder("qv-debug-pages");
        const std::string file = folder.file("tree.qve");
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before a tree reads it. Binary mode keeps the \r\n line ends as written.
        std::ofstream(file, std::ios::binary) << "[LID0]\r\nText=top\r\n";
        Ref<Tree> tree = make<Tree>();
        tree->setDataSource("QVE");
        tree->setPhysicalPath(file);
        try {
            tree->showDebugInfo();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), 91u);
        }
        // The load comes before the first write, so it has taken effect and stays in effect
        // although the page then failed.
        EXPECT_TRUE(tree->loaded());
        EXPECT_EQ(tree->loadedItems()->count(), 1);

        // A tree not loaded yet is loaded first, once.
        Ref<Tree> fresh = make<Tree>();
        fresh->setDataSource("QVE");
        fresh->setPhysicalPath(file);
        const std::string page = joined(piecesOf(*fresh, [&] { fresh->showDebugInfo(); }));
        EXPECT_EQ(fresh->loadedItems()->count(), 1);
        // Finds the item's text in the red Text cell, which shows that the page was built from the
        // loaded file. The page must also end with its closing tags, 14 characters in all.
        EXPECT_NE(page.find("color='#FF0000'>top&nbsp;</font>"), std::string::npos);
        EXPECT_EQ(page.substr(page.size() - 14), "</body></HTML>");
    }
}

// The walk keeps its own stack (a chain thousands deep runs on a thread
// whose stack could not hold a frame per level) and shows each item once
// (items that a page linked into a cycle end the walk).
TEST(DebugPages, DeepAndCyclicBranches) {
    const int32_t depth = 20000;
    Ref<Tree> tree = make<Tree>();
    Ref<Item> root = make<Item>();
    Ref<Item> item = root;
    tree->loadedItems()->add(root);
    for (int32_t n = 1; n < depth; ++n) {
        // Gives each item but the last a child id as well as the linked child, so the ids agree
        // with the links down the whole chain.
        item->setChildId(n + 1);
        item = item->addChild();
        tree->loadedItems()->add(item);  // the tree breaks the parent links
    }
    tree->setRoot(root);
    tree->setLoaded(true);
    Ref<Recorder> recorder = make<Recorder>();
    // With 20000 items the page is large, and only the number of blockquotes is needed.
    recorder->keep = false;
    tree->setMResponse(recorder);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 262144 bytes for 20000 levels is about 13 bytes per level, far less than a function call
    // needs. Raising this size or lowering depth much would weaken the test.
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    // The lambda captures nothing, which is what allows it to be passed as a plain function
    // pointer; the tree comes in through the void pointer instead.
    auto run = [](void* p) -> void* {
        static_cast<Tree*>(p)->showDebugInfo();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, tree.get()), 0);
    // The join must come before the counter is read or the tree is changed, since the other thread
    // uses both until it ends. It also keeps the tree alive for as long as the raw pointer is in
    // use.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    // Each level adds one blockquote for the run and one for its single item, so 20000 levels give
    // 40000.
    EXPECT_EQ(recorder->blockquotes, 2 * depth);  // each item inside 2(d+1)

    // a -> b -> a as siblings, and b's child is a.
    Ref<Item> a = make<Item>(), b = make<Item>();
    a->setSiblingId(2);
    a->setSibling(b);
    b->setSiblingId(1);
    b->setSibling(a);
    b->setChildId(1);
    b->setChild(a);
    tree->setRoot(a);
    // The recorder is still attached from the first half and holds its 40000, so the count starts
    // again from zero.
    recorder->blockquotes = 0;
    tree->showDebugInfo();
    // One for the run, one for a and one for b. The child link from b leads to a, which has
    // already been shown, so no further run is opened; that would have made four.
    EXPECT_EQ(recorder->blockquotes, 3);
    // a and b hold links to each other and were not added to loadedItems as the chain's items
    // were, so the test cuts their links itself.
    for (const Ref<Item>& i : {a, b}) i->breakCycles();
}

}  // namespace
}  // namespace qv
