/*
 * Compares the markup and script that the ticker renderer writes with expected strings, byte for
 * byte, so odd spacing and mixed tag case count. Small helpers build the cells of the expected
 * table, and constructor wraps the finished table in the script call that carries it. Settings are
 * assigned by name before a method runs, and page.run gives back what that call wrote. A new Page
 * in each test starts the numbering again, which is why the names are Ticker0 unless another
 * renderer was made first. The stylesheet is kept from its first building, while the table follows
 * later changes of the settings.
 */
#include <gtest/gtest.h>

#include "addon_test_support.h"

namespace qv::test {
namespace {

// Opens an item's cell in the horizontal layout: a spacer cell, then a nested table that kCellEnd
// closes. The item's own cells go between the two.
const std::string kHorizontalHead = "<TD>&nbsp;&nbsp;&nbsp;&nbsp;</TD><TD valign=top><TABLE border=0><TR>";
const std::string kCellEnd = "</TR></table></TD>";

// An item with neither link nor second line still gets a SecondLine span, holding a space; a
// linked one gets none. The closing tags differ in case from the opening ones and must stay so to
// match.
std::string oneLineNoLink(const std::string& name, const std::string& text, const std::string& td) {
    return td + "<span class=" + name + "FirstLineNoLink>" + text + "</SPAN><BR><SPAN CLASS=" + name +
           "SecondLine>&nbsp;</span></TD>";
}
// The link is in double quotes and the target has none, unlike an icon's link, where both go
// unquoted.
std::string oneLineLink(const std::string& name, const std::string& text, const std::string& href,
                        const std::string& target, const std::string& td) {
    return td + "<A HREF=\"" + href + "\" TARGET=" + target + "><span class=" + name + "FirstLineLink>" + text +
           "</span></A><BR></TD>";
}

// The table goes into a single-quoted script string as it stands, so callers pass it with its
// apostrophes already escaped. The numbers are the first eight arguments, joined by commas.
std::string constructor(const std::string& name, const std::string& numbers, const std::string& table,
                        const std::string& position = "relative") {
    return "<SCRIPT LANGUAGE='JavaScript'>var " + name + "= new QvFwTicker_ticker(" + numbers + ",'" + table +
           "','#ffffc8','#ffffc8','" + position + "');</SCRIPT>";
}

TEST(Ticker, DefaultHorizontalTable) {
    Page page;
    Ref<Object> ticker = page.renderer("TICKER", "home_guide.txt");
    const std::string td = "<TD  NOWRAP VALIGN=top ALIGN=left>";
    const std::string table = "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0><TR>" + kHorizontalHead +
                              oneLineNoLink("Ticker0", "Home", td) + kCellEnd + kHorizontalHead +
                              oneLineLink("Ticker0", "Guide", "guide.htm", "main", td) + kCellEnd + "</TR></TABLE>";
    // The sixth number is the scroll direction: 0 here, and 1 in the vertical test below.
    EXPECT_EQ(page.run(ticker, "BuildMenu"), constructor("Ticker0", "0,0,200,20,20,0,1,0", table));
}

TEST(Ticker, CellsForLinesLinksAndIcons) {
    Page page;
    // Takes number 0 on this page even though its reference is dropped at once, so the ticker
    // becomes Ticker1. Type names are matched in any letter case.
    page.renderer("toc");
    Ref<Object> ticker = page.renderer("Ticker", "ticker.txt");  // Ticker1
    const std::string n = "Ticker1";
    const std::string td = "<TD  NOWRAP VALIGN=top ALIGN=left>";
    auto cell = [&](const std::string& body) { return kHorizontalHead + body + kCellEnd; };
    // The cells cover link and no link, with one line and with two. An icon adds a cell before the
    // text, and its image has a link of its own only when the item has one. An apostrophe is
    // written with a backslash, as O\'Neil, because the whole table sits in a single-quoted
    // string.
    const std::string table =
        "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0><TR>" + cell(oneLineNoLink(n, "Root", td)) +
        cell(td + "<A HREF=\"/news.htm\" TARGET=main><span class=" + n + "FirstLineLink>News</span></A><BR>" +
             "<span class=" + n + "SecondLine>Today</span></TD>") +
        cell(oneLineLink(n, "News", "/news.htm", "main", td)) + cell(oneLineNoLink(n, "News", td)) +
        cell(td + "<span class=" + n + "FirstLineNoLink>O\\'Neil</span><BR><span class=" + n +
             "SecondLine>It\\'s</span></TD>") +
        cell("<TD><A HREF=/p.htm TARGET=_top><IMG SRC=/images/p.gif border=0></A></TD>" +
             oneLineLink(n, "Pic", "/p.htm", "_top", td)) +
        cell("<TD><IMG SRC=/images/q.gif></TD>" + oneLineNoLink(n, "PicNoLink", td)) + "</TR></TABLE>";
    EXPECT_EQ(page.run(ticker, "BuildMenu"), constructor(n, "0,0,200,20,20,0,1,0", table));
}

TEST(Ticker, VerticalWithCellWidthAndWrapping) {
    Page page;
    Ref<Object> ticker = page.renderer("TICKER", "home_guide.txt");
    setProp(ticker, "ScrollDirection", Variant("vertical"));
    // The fraction is dropped, so the nested table gets width=150.
    setProp(ticker, "CELLWIDTH", Variant("150.7"));
    // Wrapping takes NOWRAP, and the extra space before it, out of the text cells.
    setProp(ticker, "WRAPMODE", Variant("on"));
    setProp(ticker, "POSITION", Variant("fixed"));
    const std::string head = "<TD valign=top><TABLE CELLSPACING=0 CELLPADDING=0 border=0 width=150><TR>";
    const std::string td = "<TD VALIGN=top ALIGN=left>";
    // Ends the item's row and adds an empty one. The next item therefore opens a row itself, and
    // the table ends without a closing TR.
    const std::string spacer = "</TR><TR><TD>&nbsp;</TD></TR>";
    const std::string table = "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0><TR>" + head +
                              oneLineNoLink("Ticker0", "Home", td) + kCellEnd + spacer + "<TR>" + head +
                              oneLineLink("Ticker0", "Guide", "guide.htm", "main", td) + kCellEnd + spacer +
                              "</TABLE>";
    EXPECT_EQ(page.run(ticker, "BuildMenu"), constructor("Ticker0", "0,0,200,20,20,1,1,0", table, "absolute"));

    // Without a cell width the vertical head has two spaces after TABLE.
    setProp(ticker, "CELLWIDTH", Variant(int16_t(0)));
    // The same ticker draws its table anew with the changed width, so 0 takes the width attribute
    // out of the head.
    EXPECT_NE(page.run(ticker, "BuildMenu").find("<TD valign=top><TABLE  CELLSPACING=0 CELLPADDING=0 border=0><TR>"),
              std::string::npos);
}

TEST(Ticker, AssignmentsAreNormalised) {
    Page page;
    Ref<Object> ticker = page.renderer("TICKER");
    struct Case {
        const char* key;
        Variant value;
        Variant stored;
    };
    // Widths round down, not toward zero: 99.9 gives 99 but -1.5 gives -2. Text is trimmed and
    // read as a number, and "wide" or Null gives 0. For the direction the word vertical counts in
    // any letter case, while the number 1 gives 0. WIDTH keeps its text, unit included.
    const Case cases[] = {
        {"POSITION", Variant("Relative"), Variant("relative")},
        {"position", Variant("fixed"), Variant("absolute")},
        {"POSITION", Variant::null(), Variant("absolute")},
        {"SCROLLDIRECTION", Variant("vertical"), Variant(int16_t(1))},
        {"SCROLLDIRECTION", Variant("VERTICAL"), Variant(int16_t(1))},
        {"SCROLLDIRECTION", Variant(int32_t(1)), Variant(int16_t(0))},
        {"SCROLLDIRECTION", Variant("horizontal"), Variant(int16_t(0))},
        {"CELLWIDTH", Variant("150.7"), Variant(int16_t(150))},
        {"CELLWIDTH", Variant(99.9), Variant(int16_t(99))},
        {"CELLWIDTH", Variant(" 12 "), Variant(int16_t(12))},
        {"CELLWIDTH", Variant(-1.5), Variant(int16_t(-2))},
        {"CELLWIDTH", Variant("wide"), Variant(int16_t(0))},
        {"CELLWIDTH", Variant::null(), Variant(int16_t(0))},
        {"WIDTH", Variant("200px"), Variant("200px")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + (c.value.isNull() ? "Null" : c.value.toText()));
        setProp(ticker, c.key, c.value);
        EXPECT_EQ(prop(ticker, c.key), c.stored);
    }
}

TEST(Ticker, EmptyTreeKeepsTheLastTable) {
    Page page;
    Ref<Object> ticker = page.renderer("TICKER");
    Page::tree(ticker)->let("DataSource", Variant("none"));
    // No table was built on this ticker before, so the constructor is still written, with an empty
    // string in the table's place.
    EXPECT_EQ(page.run(ticker, "BuildMenu"), constructor("Ticker0", "0,0,200,20,20,0,1,0", ""));
}

TEST(Ticker, StyleSheetIsBuiltOnceAndScriptTag) {
    Page page;
    Ref<Object> ticker = page.renderer("TICKER");
    const std::string style =
        "<STYLE TYPE='text/css'>\r\n"
        ".Ticker0FirstLineNoLink {color:red; font-weight:bold;font-family:arial;font-size:10pt;}\r\n"
        ".Ticker0SecondLine {color:green; font-weight:bold ;font-family:arial;font-size:8pt;}\r\n"
        ".Ticker0FirstLineLink {a:hover {color:red; font-weight:bold;font-family:arial;font-size:10pt;}"
        "a:link {color:red; font-weight:bold;font-family:arial;font-size:10pt;}"
        "a:visited {color:red; font-weight:bold;font-family:arial;font-size:10pt;}"
        "a:active {color:red; font-weight:bold;font-family:arial;font-size:10pt;}}\r\n"
        "</STYLE>\r\n";
    EXPECT_EQ(page.run(ticker, "BuildStyle"), style);
    // Comes after the first BuildStyle, so the second call still writes the first text; a style
    // has to be set before that first call to show.
    setProp(ticker, "SecondLine", Variant("{}"));
    EXPECT_EQ(page.run(ticker, "BuildStyle"), style);
    EXPECT_EQ(page.run(ticker, "InsertJS"), "<SCRIPT LANGUAGE='JavaScript' SRC='/js/QvFwTicker.js'></SCRIPT>\r\n");
    // The tag is written at every call, where a TOC writes its own once.
    EXPECT_EQ(page.run(ticker, "InsertJS"), "<SCRIPT LANGUAGE='JavaScript' SRC='/js/QvFwTicker.js'></SCRIPT>\r\n");
}

}  // namespace
}  // namespace qv::test
