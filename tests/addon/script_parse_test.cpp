// Runs the scripts that the renderers write, for item and setting texts
// chosen to break string literals, through the page scripting engine: each
// script must compile, and each string must hold exactly the text it was
// given.
#include <gtest/gtest.h>

#include <duktape.h>

#include "addon_test_support.h"
#include "platform/automation/text_case.h"
#include "platform/page/server.h"

namespace qv::test {
namespace {

// The bytes E2 80 A8 and E2 80 A9 are U+2028 and U+2029 in UTF-8, which older JavaScript takes as
// line ends inside a string literal. The letter after such an escape must not be a hex digit, or
// C++ would read it as part of the escape; y and z are not. The last text has a '#', where the
// ticker splits a text into two lines.
const std::vector<std::string> kHostile = {
    "it's",         "say \"hi\"",      "back\\slash\\",    "line\nfeed", "carriage\rreturn",
    "</script><b>", "</SCRIPT>",       "end\\",            "'",          "\"",
    "x\xE2\x80\xA8y\xE2\x80\xA9z",     "<!--",             "a#b'c\\d\"e",
};

// The body of every <SCRIPT ...> block that has no SRC, in order.
std::vector<std::string> scriptBodies(const std::string& html) {
    std::vector<std::string> bodies;
    // The search runs on the upper-cased copy and the body is cut from html, so byte offsets must
    // be the same in both.
    const std::string upper = toUpperAscii(html);
    size_t pos = 0;
    while ((pos = upper.find("<SCRIPT", pos)) != std::string::npos) {
        const size_t open = upper.find('>', pos);
        // The body ends at the first end tag, as in a browser, so a text that let one through
        // would leave a string literal cut in half, and evaluate would return an error text. When
        // '>' is missing, open is npos, this search finds nothing either, and the loop stops with
        // the bodies found so far.
        const size_t close = upper.find("</SCRIPT", open);
        if (open == std::string::npos || close == std::string::npos) break;
        // Looks at the opening tag alone: a body such as the ticker's holds IMG tags with a SRC of
        // their own and must still count.
        if (upper.substr(pos, open - pos).find("SRC=") == std::string::npos)
            bodies.push_back(html.substr(open + 1, close - open - 1));
        pos = close + 1;
    }
    return bodies;
}

// Runs `prelude` and then `script`; returns the JSON of `result` (an
// expression evaluated afterwards), or the error text.
std::string evaluate(const std::string& prelude, const std::string& script, const std::string& result) {
    // A new heap for each call keeps globals such as calls or made from one text out of the next.
    duk_context* ctx = duk_create_heap_default();
    std::string out;
    // The newline and semicolon after the script end a line comment or statement left open there,
    // so that JSON.stringify is the last statement and its value becomes the value of the whole
    // program.
    const std::string all = prelude + "\n" + script + "\n;JSON.stringify(" + result + ");";
    duk_push_lstring(ctx, all.data(), all.size());
    duk_push_string(ctx, "page");
    // Compiling takes the source and the file name off the stack and leaves a function or an
    // error. On an error the || skips the call, so in both branches the value to read is at the
    // top of the stack.
    if (duk_pcompile(ctx, DUK_COMPILE_EVAL) != 0 || duk_pcall(ctx, 0) != 0)
        out = std::string("ERROR: ") + duk_safe_to_string(ctx, -1);
    else
        out = duk_safe_to_string(ctx, -1);
    // The text has to be in out by now, since the pointers from duk_safe_to_string belong to the
    // heap.
    duk_destroy_heap(ctx);
    return out;
}

// A JSON string literal of `text` as the engine writes it.
std::string json(const std::string& text) {
    duk_context* ctx = duk_create_heap_default();
    duk_push_lstring(ctx, text.data(), text.size());
    // Encodes in place and returns a pointer into the heap, copied before the heap goes. Expected
    // values come from the same engine as evaluate's JSON.stringify, so both sides escape alike.
    std::string out = duk_json_encode(ctx, -1);
    duk_destroy_heap(ctx);
    return out;
}

// Gives every item of the tree the same hostile texts.
void makeHostile(const Ref<Object>& tree, const std::string& text, bool withIcons) {
    const int32_t count = tree->get("Items").toObject()->get("Count").toI4();
    for (int32_t i = 1; i <= count; ++i) {
        Ref<Object> item = itemAt(tree, i);
        setLinkText(item, "Text", text);
        setLinkText(item, "Href", text);
        setLinkText(item, "Target", text);
        // With an empty icon the popup uses item.gif under its image path, which is what its test
        // expects.
        setLinkText(item, "Icon", withIcons ? text : "");
    }
}

void expectNoEarlyScriptEnd(const std::string& body) {
    EXPECT_EQ(toUpperAscii(body).find("</SCRIPT"), std::string::npos) << body;
}

TEST(ScriptParse, TocNodesHoldTheirTextsExactly) {
    // Plays the part of the TOC's script library and records the arguments as the engine parsed
    // them. The number of calls so far serves as the node, which insertNode and display ignore
    // here.
    const std::string prelude =
        "var calls = [];"
        "function QvFwToc_toc(n) {"
        "  this.makeFolder = function(t, a, b, i) { calls.push(['F', t, a, b, i]); return calls.length; };"
        "  this.makeItem = function(t, h, g, i) { calls.push(['I', t, h, g, i]); return calls.length; };"
        "  this.insertNode = function(p, c) {};"
        "  this.display = function(n, l) {};"
        "}";
    for (const std::string& text : kHostile) {
        SCOPED_TRACE(text);
        Page page;
        Ref<Object> toc = page.renderer("TOC", "home_guide.txt");
        makeHostile(Page::tree(toc), text, true);
        setProp(toc, "ImagePath", Variant(text));
        setProp(toc, "iconWidth", Variant(text));
        const std::vector<std::string> bodies = scriptBodies(page.run(toc, "BuildScript"));
        ASSERT_EQ(bodies.size(), 1u);
        expectNoEarlyScriptEnd(bodies[0]);
        // The node text is expected HTML-encoded, the icon, link, target and settings as given.
        // The folder has empty strings for link and target, although makeHostile set both.
        const std::string shown = json(Server::htmlEncode(text));
        const std::string raw = json(text);
        EXPECT_EQ(evaluate(prelude, bodies[0], "[calls, myToc1.iconPath, myToc1.iconWidth, myToc1.iconPlus]"),
                  "[[[\"F\"," + shown + ",\"\",\"\"," + raw + "],[\"I\"," + shown + "," + raw + "," + raw + "," +
                      raw + "]]," + raw + "," + raw + "," + json(text + "/Plus.gif") + "]");
    }
}

TEST(ScriptParse, PopupArraysHoldTheirTextsExactly) {
    for (const std::string& text : kHostile) {
        SCOPED_TRACE(text);
        Page page;
        Ref<Object> popup = page.renderer("POPUPMENU", "nested.txt");
        makeHostile(Page::tree(popup), text, false);
        setProp(popup, "MAINFRNAME", Variant(text));
        setProp(popup, "IMAGEPATH", Variant(text));
        setProp(popup, "BORDERSTYLE", Variant(text));
        const std::vector<std::string> menus = scriptBodies(page.run(popup, "BuildMenu"));
        ASSERT_EQ(menus.size(), 1u);
        expectNoEarlyScriptEnd(menus[0]);
        const std::string leaf =
            json("<IMG  align='ABSMIDDLE' SRC='" + text + "/item.gif' BORDER=0>" + Server::htmlEncode(text));
        // The top-level array: 22 settings, then Products, O'Neil, News.
        EXPECT_EQ(evaluate("", menus[0], "[QvFwPopup1[11], QvFwPopup1[13], QvFwPopup1[26], QvFwPopup1[27], "
                                         "QvFwPopup1[28], QvFwPopup1_1_2.length]"),
                  "[" + json(text) + "," + json(text + "/next.gif") + "," + leaf + "," + json(text) + "," +
                      json(text) + ",4]");

        const std::vector<std::string> js = scriptBodies(page.run(popup, "InsertJS"));
        ASSERT_EQ(js.size(), 1u);
        // The engine has no browser objects, so the prelude supplies the document and navigator
        // that the script looks at.
        EXPECT_EQ(evaluate("var document = {layers: true}; var navigator = {appVersion: ''};", js[0], "mainFrName"),
                  json(text));
    }
}

TEST(ScriptParse, TickerTableHoldsItsTextsExactly) {
    // Keeps the last four of the twelve arguments; the eight before them are numbers, which this
    // test leaves at their defaults.
    const std::string prelude =
        "var made = null;"
        "function QvFwTicker_ticker(t, l, w, h, sp, d, st, p, html, bg, pic, pos) {"
        "  made = [html, bg, pic, pos];"
        "}";
    for (const std::string& text : kHostile) {
        SCOPED_TRACE(text);
        Page page;
        Ref<Object> ticker = page.renderer("TICKER", "home_guide.txt");
        makeHostile(Page::tree(ticker), text, true);
        setProp(ticker, "BGCOLOR", Variant(text));
        setProp(ticker, "IMAGEPATH", Variant(text));
        setProp(ticker, "CELLALIGN", Variant(text));
        const std::vector<std::string> bodies = scriptBodies(page.run(ticker, "BuildMenu"));
        ASSERT_EQ(bodies.size(), 1u);
        expectNoEarlyScriptEnd(bodies[0]);

        // The table as the library receives it: the raw texts in the markup.
        const size_t hash = text.find('#');
        // Without a '#', hash is npos and substr takes the whole text. For a#b'c\d"e the first
        // line is a and the second is b'c\d"e.
        const std::string first = text.substr(0, hash);
        std::string cell = "<TD>&nbsp;&nbsp;&nbsp;&nbsp;</TD><TD valign=top><TABLE border=0><TR>";
        cell += "<TD><A HREF=" + text + " TARGET=" + text + "><IMG SRC=" + text + "/" + text + " border=0></A></TD>";
        cell += "<TD  NOWRAP VALIGN=top ALIGN=" + text + "><A HREF=\"" + text + "\" TARGET=" + text +
                "><span class=Ticker0FirstLineLink>" + first + "</span></A><BR>";
        cell += hash == std::string::npos ? "</TD>"
                                          : "<span class=Ticker0SecondLine>" + text.substr(hash + 1) + "</span></TD>";
        cell += "</TR></table></TD>";
        // Both items hold the same texts, link included, so the table is one cell written twice.
        const std::string table = "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0><TR>" + cell + cell + "</TR></TABLE>";
        EXPECT_EQ(evaluate(prelude, bodies[0], "made"),
                  "[" + json(table) + "," + json(text) + ",\"#ffffc8\",\"relative\"]");
    }
}

}  // namespace
}  // namespace qv::test
