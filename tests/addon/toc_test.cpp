/*
 * Checks the script, styles and links that the TOC renderer writes for small trees. scriptHead
 * gives the fixed part of the script, and the tests append the node lines they expect from the
 * tree. Nodes are numbered in the order they are drawn, a parent before its children, so an
 * insertNode line names two nodes already made. BuildScript defines the variables that the display
 * call from BuildMenu uses, so a page needs its output first. The number in myToc1 or myToc2 comes
 * from the renderer's place on its Page.
 */
#include <gtest/gtest.h>

#include "addon_test_support.h"

namespace qv::test {
namespace {

// Lines 1 to 29 of the script of the first TOC with the defaults.
std::string scriptHead(const std::string& t, const std::string& index) {
    // The two arguments must agree, as in "myToc1" and "1", because the constructor's argument and
    // the style names are built from the index and the rest from the variable name.
    std::string s;
    s += "<SCRIPT>\r\n";
    s += "// Toc creation\r\n";
    s += "///////////////////////////////////\r\n";
    s += "var " + t + " = new QvFwToc_toc('myToc" + index + "');\r\n";
    s += "// Styles options\r\n";
    s += "///////////////////////////////////\r\n";
    // The spaces that line up the equals signs are part of the output.
    s += t + ".styleItemLink        ='QvFwToc" + index + "ItemLink';\r\n";
    s += t + ".styleItemNoLink      ='QvFwToc" + index + "ItemNoLink';\r\n";
    s += t + ".styleItemFolderLink  ='QvFwToc" + index + "ItemFolderLink';\r\n";
    s += t + ".styleItemFolderNoLink='QvFwToc" + index + "ItemFolderNoLink';\r\n";
    s += t + ".showRoot = true;\r\n";
    s += t + ".showIcons = true;\r\n";
    s += t + ".showTextLinks = true;\r\n";
    s += t + ".iconPath = '/images';\r\n";
    // Sizes are written as quoted strings, while the show settings above are bare true or false.
    s += t + ".iconWidth = '24';\r\n";
    s += t + ".iconHeight = '22';\r\n";
    // The icon files take their folder from iconPath, so another ImagePath changes all of these
    // lines as well.
    s += t + ".iconEmpty = '/images/Empty.gif';\r\n";
    s += t + ".iconPlus = '/images/Plus.gif';\r\n";
    s += t + ".iconPlus1 = '/images/Plus1.gif';\r\n";
    s += t + ".iconPlus2 = '/images/Plus2.gif';\r\n";
    s += t + ".iconMinus = '/images/Minus.gif';\r\n";
    s += t + ".iconMinus1 = '/images/Minus1.gif';\r\n";
    s += t + ".iconMinus2 = '/images/Minus2.gif';\r\n";
    s += t + ".iconLine1 = '/images/Line1.gif';\r\n";
    s += t + ".iconLine2 = '/images/Line2.gif';\r\n";
    s += t + ".iconLine3 = '/images/Line3.gif';\r\n";
    s += t + ".iconItem = '/images/Item.gif';\r\n";
    s += t + ".iconFolderExpanded = '/images/FolderExp.gif';\r\n";
    s += t + ".iconFolderCollapsed = '/images/FolderCol.gif';\r\n";
    return s;
}

TEST(Toc, BuildScriptWritesHomeAndGuide) {
    Page page;
    Ref<Object> toc = page.renderer("TOC", "home_guide.txt");
    // The root is drawn as a folder and has no insertNode line, having no parent. Guide has no
    // children and becomes an item, with its link and target.
    EXPECT_EQ(page.run(toc, "BuildScript"),
              scriptHead("myToc1", "1") +
                  "myToc1_node1= myToc1.makeFolder('Home','','','');\r\n"
                  "myToc1_node2= myToc1.makeItem('Guide', 'guide.htm','main','');\r\n"
                  "myToc1.insertNode(myToc1_node1, myToc1_node2);\r\n"
                  "</SCRIPT>\r\n");
    // The 1 is the default expand level; the next test sets 3.
    EXPECT_EQ(page.run(toc, "BuildMenu"), "<SCRIPT>myToc1.display (myToc1_node1,1)</SCRIPT>\r\n");
    // The void(0) at the end keeps the browser from replacing the page with the result of the
    // call.
    EXPECT_EQ(page.run(toc, "ExpandAllHref"), "javascript:myToc1.expandAll();void(0);");
    EXPECT_EQ(page.run(toc, "CollapseAllHref"), "javascript:myToc1.collapseAll();void(0);");
}

TEST(Toc, FoldersNestingAndEncodedTexts) {
    Page page;
    // Nothing keeps this renderer, yet it has taken index 1, so the next one is myToc2.
    page.renderer("TOC");
    Ref<Object> toc = page.renderer("toc", "nested.txt");  // the second TOC: myToc2
    // Given as text, but written to the script as a bare false.
    setProp(toc, "showRoot", Variant("false"));
    setProp(toc, "ExpandLevel", Variant(int16_t(3)));
    std::string head = scriptHead("myToc2", "2");
    // 17 is the length of ".showRoot = true;", so exactly that statement is replaced and its line
    // end stays.
    head.replace(head.find(".showRoot = true;"), 17, ".showRoot = false;");
    // Drawing goes depth first: Products is node 2, its children are 3 and 4, Deep is 5 under 4,
    // and O'Neil returns to node 1 as node 6. Texts are HTML-encoded and their apostrophes then
    // get a backslash. Unlike the ticker, the TOC leaves the '#' in News#Today alone, and an icon
    // name gets no folder in front.
    EXPECT_EQ(page.run(toc, "BuildScript"),
              head +
                  "myToc2_node1= myToc2.makeFolder('Site','','','');\r\n"
                  "myToc2_node2= myToc2.makeFolder('Products','','','');\r\n"
                  "myToc2.insertNode(myToc2_node1, myToc2_node2);\r\n"
                  "myToc2_node3= myToc2.makeItem('Widgets', '/w.htm','main','');\r\n"
                  "myToc2.insertNode(myToc2_node2, myToc2_node3);\r\n"
                  "myToc2_node4= myToc2.makeFolder('Gadgets','','','');\r\n"
                  "myToc2.insertNode(myToc2_node2, myToc2_node4);\r\n"
                  "myToc2_node5= myToc2.makeItem('Deep', '/d.htm','_top','deep.gif');\r\n"
                  "myToc2.insertNode(myToc2_node4, myToc2_node5);\r\n"
                  "myToc2_node6= myToc2.makeItem('O\\'Neil &amp; &lt;Co&gt;', '/oneil.htm','main','');\r\n"
                  "myToc2.insertNode(myToc2_node1, myToc2_node6);\r\n"
                  "myToc2_node7= myToc2.makeItem('News#Today', '','','');\r\n"
                  "myToc2.insertNode(myToc2_node1, myToc2_node7);\r\n"
                  "</SCRIPT>\r\n");
    EXPECT_EQ(page.run(toc, "BuildMenu"), "<SCRIPT>myToc2.display (myToc2_node1,3)</SCRIPT>\r\n");
}

TEST(Toc, EmptyAndOneItemTrees) {
    Page page;
    Ref<Object> empty = page.renderer("TOC");
    Page::tree(empty)->let("DataSource", Variant("none"));  // selects no store: no items
    EXPECT_EQ(page.run(empty, "BuildScript"), scriptHead("myToc1", "1") + "</SCRIPT>\r\n");
    EXPECT_EQ(page.run(empty, "BuildMenu"), "<SCRIPT>myToc1.display (myToc1_node1,1)</SCRIPT>\r\n");

    Ref<Object> single = page.renderer("TOC", "single.txt");
    // A lone item is the root, so it is drawn as a folder although it has no children.
    EXPECT_EQ(page.run(single, "BuildScript"),
              scriptHead("myToc2", "2") + "myToc2_node1= myToc2.makeFolder('Alone','','','');\r\n</SCRIPT>\r\n");
}

TEST(Toc, StyleAndScriptTag) {
    Page page;
    Ref<Object> toc = page.renderer("TOC");
    const std::string style =
        "<STYLE TYPE='text/css'>\r\n"
        ".QvFwToc1ItemFolderNoLink   {color:black;   font-weight:bold;   font-family:arial;  font-size:10pt;}\r\n"
        ".QvFwToc1ItemFolderLink     {color:red;     font-weight:bold;   font-family:arial;  font-size:10pt; "
        "text-decoration:none;}\r\n"
        ".QvFwToc1ItemNoLink         {color:gray;    font-weight:bold;   font-family:arial;  font-size:10pt;}\r\n"
        ".QvFwToc1ItemLink           {color:blue;    font-weight:bold;   font-family:arial;  font-size:10pt; "
        "text-decoration:none;}\r\n"
        "</STYLE>\r\n";
    // The four rule names are the ones that scriptHead assigns to the style properties, so the two
    // must change together.
    EXPECT_EQ(page.run(toc, "BuildStyle"), style);
    // Nothing is cached: a new style shows at once.
    setProp(toc, "itemlink", Variant("{}"));
    const std::string linkStyle =
        "{color:blue;    font-weight:bold;   font-family:arial;  font-size:10pt; text-decoration:none;}";
    std::string changed = style;
    // The colour blue is in the ItemLink rule alone, so the search finds that rule and leaves the
    // other three as they were.
    changed.replace(changed.find(linkStyle), linkStyle.size(), "{}");
    EXPECT_EQ(page.run(toc, "BuildStyle"), changed);

    setProp(toc, "JsPath", Variant("/scripts"));
    EXPECT_EQ(page.run(toc, "InsertJS"), "<SCRIPT LANGUAGE='JavaScript' SRC='/scripts/QvFwToc.js'></SCRIPT>\r\n");
    // The same TOC has written its tag already, so this call writes nothing.
    EXPECT_EQ(page.run(toc, "InsertJS"), "");
    // Each TOC writes its own tag once.
    Ref<Object> second = page.renderer("TOC");
    // The path is back at /js because JsPath was set on the first TOC and not on the page.
    EXPECT_EQ(page.run(second, "InsertJS"), "<SCRIPT LANGUAGE='JavaScript' SRC='/js/QvFwToc.js'></SCRIPT>\r\n");
}

TEST(Toc, FailuresReachThePageAfterWhatWasWritten) {
    Page page;
    Ref<Object> toc = page.renderer("TOC");
    Page::tree(toc)->let("PhysicalPath", Variant(""));  // the text store refuses an empty path
    // Empties what the page has collected, so that the last check sees the output of BuildScript
    // alone.
    page.take();
    try {
        // Called on the object itself, so that the error arrives here and the part written before
        // it can still be taken from the page.
        toc->call("BuildScript", {});
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 0x80040456u);
        // The source names the tree and not the renderer: the error passes through BuildScript
        // with the tree's own code and source.
        EXPECT_EQ(e.source(), "Quorvel.Tree");
    }
    // The settings are written before the items are read, so the head is complete, with no node
    // line and no closing tag after it.
    EXPECT_EQ(page.take(), scriptHead("myToc1", "1"));
}

}  // namespace
}  // namespace qv::test
