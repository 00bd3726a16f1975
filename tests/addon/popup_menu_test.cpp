/*
 * Compares the menu arrays, style sheet, script and handler text of the popup menu renderer with
 * the expected text, mostly byte for byte. Each test makes its own Page, takes renderers from it,
 * with or without a fixture tree, and runs their methods through that page. The renderers of one
 * page are numbered in order of creation, and the number is part of the written names, so adding
 * or moving a page.renderer call changes the expected text. A renderer also keeps its arrays and
 * its style sheet between calls, so the order of steps within a test matters.
 */
#include <gtest/gtest.h>

#include "addon/popup_menu.h"
#include "addon_test_support.h"

namespace qv::test {
namespace {

// The leading values of a root menu's array. The trailing comma is needed because the items follow
// directly; arrays of submenus start with their items and have no such head.
const std::string kDefaultHead =
    "200,0,0,'#D3D3D3','#D3D3D3','#D3D3D3','#D3D3D3','#000080','#A3A3A3','#A3A3A3',2,'outset',2,"
    "'/images/next.gif',24,22,3,true,'left',5,3,null,";
// The two spaces after IMG, against one in the folder image, are part of the expected bytes.
const std::string kLeafImg = "<IMG  align='ABSMIDDLE' SRC='/images/item.gif' BORDER=0>";
const std::string kFolderImg = "<IMG align='ABSMIDDLE' SRC='/images/folder.gif' BORDER=0>";

std::string menu(const std::string& arrays) {
    return "<SCRIPT LANGUAGE='JavaScript1.2'>\r\n" + arrays + "</SCRIPT>\r\n";
}

TEST(PopupMenu, DefaultHeadAndGuideLeaf) {
    Page page;
    Ref<Object> popup = page.renderer("POPUPMENU", "home_guide.txt");
    // An item adds four values to the array: icon and text, link, target, and a flag that is 1 if
    // the item has a submenu and 0 if not, as for Guide.
    const std::string arrays =
        "QvFwPopup1 = new Array(" + kDefaultHead + "\"" + kLeafImg + "Guide\",'guide.htm','main',0)\r\n";
    EXPECT_EQ(page.run(popup, "BuildMenu"), menu(arrays));
    // The arrays are kept: a second call writes them twice.
    EXPECT_EQ(page.run(popup, "BuildMenu"), menu(arrays + arrays));
}

TEST(PopupMenu, SubMenusComeDepthFirstWithPathIds) {
    Page page;
    Ref<Object> popup = page.renderer("PopupMenu", "nested.txt");
    // An array's name lists the one-based positions that lead to it: Gadgets is item 2 of
    // Products, which is item 1 of the root, so its children go into QvFwPopup1_1_2. Texts are
    // escaped for HTML and for the script string, which gives both &amp;amp; and \' in one item.
    // Deep has its own icon, and that replaces the default image.
    EXPECT_EQ(page.run(popup, "BuildMenu"),
              menu("QvFwPopup1 = new Array(" + kDefaultHead + "\"" + kFolderImg + "Products\",'/products/','main',1,\"" +
                   kLeafImg + "O\\'Neil &amp; &lt;Co&gt;\",'/oneil.htm','main',0,\"" + kLeafImg +
                   "News#Today\",'','',0)\r\n"
                   "QvFwPopup1_1 = new Array(\"" +
                   kLeafImg + "Widgets\",'/w.htm','main',0,\"" + kFolderImg +
                   "Gadgets\",'','',1)\r\n"
                   "QvFwPopup1_1_2 = new Array(\"<IMG  align='ABSMIDDLE' SRC='deep.gif' BORDER=0>Deep\","
                   "'/d.htm','_top',0)\r\n"));

    // Without default icons only an item's own icon shows.
    Ref<Object> bare = page.renderer("PopupMenu", "nested.txt");
    // The two keys differ in case on purpose: setting names match in any case, and both defaults
    // must be gone below.
    setProp(bare, "MENUITEMICON", Variant(""));
    setProp(bare, "menuitemfoldericon", Variant(""));
    const std::string out = page.run(bare, "BuildMenu");
    EXPECT_NE(out.find("QvFwPopup2 = new Array("), std::string::npos);
    // The null that ends the head is followed at once by the bare text, with no empty IMG tag
    // between them.
    EXPECT_NE(out.find("null,\"Products\",'/products/','main',1,\"O\\'Neil"), std::string::npos) << out;
    EXPECT_EQ(out.find("item.gif"), std::string::npos);
    EXPECT_EQ(out.find("folder.gif"), std::string::npos);
    EXPECT_NE(out.find("SRC='deep.gif'"), std::string::npos);
}

TEST(PopupMenu, RootWithoutChildrenAndMissingRoot) {
    Page page;
    Ref<Object> popup = page.renderer("POPUPMENU", "single.txt");
    // A root without children gives no array, yet the script element is still written around
    // nothing.
    EXPECT_EQ(page.run(popup, "BuildMenu"), menu(""));

    Ref<Object> rootless = page.renderer("POPUPMENU");
    Page::tree(rootless)->let("DataSource", Variant("none"));
    // Discards earlier output, so that the take after the error shows only what BuildMenu wrote.
    page.take();
    expectError([&] { rootless->call("BuildMenu", {}); }, 91, "QuorvelFw.PopupMenu", "Object variable not set");
    // The opening tag goes out before the missing root is noticed and stays on the page; the
    // closing tag is never reached.
    EXPECT_EQ(page.take(), "<SCRIPT LANGUAGE='JavaScript1.2'>\r\n");
}

TEST(PopupMenu, StyleValuesFeedThePairedColours) {
    struct Case {
        const char* style;
        const char* expected;
    };
    // The property name matches in any case, and its value loses surrounding blanks, quotes and
    // the closing brace. A plain color is not taken for background-color, and a name without a
    // colon gives an empty string, not the y of the next declaration.
    const Case values[] = {
        {"{color:black; background-color:#D3D3D3;}", "#D3D3D3"},
        {"{color:red; background-color:#FF0000}", "#FF0000"},
        {"background-color : 'red'", "red"},
        {"{Background-Color: \"navy\" ;}", "navy"},
        {"{color:white}", ""},
        {"{background-color;x:y}", ""},
        {"", ""},
    };
    for (const Case& c : values) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(PopupMenu::getStyleValue(c.style, "background-color"), c.expected);
    }

    Page page;
    Ref<Object> popup = page.renderer("POPUPMENU", "home_guide.txt");
    // The order matters: a pair's position becomes the last digit of its colour, so ItemHilight,
    // the third, gets #000003.
    const std::pair<const char*, const char*> pairs[] = {
        {"ITEMLINK", "ITEMLINKBGCOLOR"},           {"itemnolink", "ITEMNOLINKBGCOLOR"},
        {"ItemHilight", "OVERBGCOLOR"},            {"ITEMFOLDERLINK", "ITEMFOLDERLINKBGCOLOR"},
        {"ITEMFOLDERNOLINK", "ITEMFOLDERNOLINKBGCOLOR"},
    };
    // Run before any style changes, so the sheet is built from the defaults and can be compared at
    // the end.
    const std::string style = page.run(popup, "BuildStyle");
    int n = 0;
    for (const auto& [styleKey, colourKey] : pairs) {
        SCOPED_TRACE(styleKey);
        const std::string colour = "#00000" + std::to_string(++n);
        // Setting a style also sets its paired colour from the background-color in the text, while
        // the style itself reads back unchanged. A different colour for each pair exposes a mix-up
        // between them.
        setProp(popup, styleKey, Variant("{color:red; background-color:" + colour + ";}"));
        EXPECT_EQ(prop(popup, colourKey), Variant(colour));
        EXPECT_EQ(prop(popup, styleKey), Variant("{color:red; background-color:" + colour + ";}"));
    }
    // A colour assigned directly leaves the style alone.
    setProp(popup, "OVERBGCOLOR", Variant("#ABCDEF"));
    EXPECT_EQ(prop(popup, "ITEMHILIGHT"), Variant("{color:red; background-color:#000003;}"));
    // A style without a colour empties it.
    setProp(popup, "ITEMHILIGHT", Variant("{color:white;}"));
    EXPECT_EQ(prop(popup, "OVERBGCOLOR"), Variant(""));

    // The style sheet was built at the first call and stays; the array head
    // shows the new colours.
    EXPECT_EQ(page.run(popup, "BuildStyle"), style);
    const std::string out = page.run(popup, "BuildMenu");
    // The head holds the colours in its own order, not that of the pairs: link, no link, folder
    // link, folder no link, then highlight. The highlight is empty here because the last style set
    // had no background colour.
    EXPECT_NE(out.find("new Array(200,0,0,'#000001','#000002','#000004','#000005','','#A3A3A3'"), std::string::npos)
        << out;
}

TEST(PopupMenu, StyleSheetScriptAndHandlers) {
    Page page;
    Ref<Object> popup = page.renderer("POPUPMENU");
    // Class names join the renderer's numbered name and the setting's key, and the style texts are
    // copied in as they stand, which is why the spacing of ItemHilight differs.
    EXPECT_EQ(page.run(popup, "BuildStyle"),
              "\r\n<STYLE TYPE='text/css'>\r\n"
              ".QvFwPopup1ITEMFOLDERLINK {color:black; font-weight:normal; font-family:helv; font-size:8pt; "
              "text-decoration:none; background-color:#D3D3D3;}\r\n"
              ".QvFwPopup1ITEMFOLDERNOLINK {color:gray; font-weight:normal; font-family:helv; font-size:8pt; "
              "text-decoration:none; background-color:#D3D3D3;}\r\n"
              ".QvFwPopup1ItemLink {color:black; font-weight:normal; font-family:helv; font-size:8pt; "
              "text-decoration:none; background-color:#D3D3D3;}\r\n"
              ".QvFwPopup1ItemNoLink {color:gray; font-weight:normal; font-family:helv; font-size:8pt; "
              "text-decoration:none; background-color:#D3D3D3;}\r\n"
              ".QvFwPopup1ItemHilight {color:white;font-weight:normal;font-family:helv;font-size:8pt;"
              "text-decoration:none;background-color:#000080;}\r\n"
              "</STYLE>\r\n");
    const std::string script =
        "<SCRIPT LANGUAGE='JavaScript'>\r\n"
        " qvfwPopup_NS4 = (document.layers);\r\n"
        " qvfwPopup_IE4 = (document.all);\r\n"
        " qvfwPopup_ver4 = (qvfwPopup_NS4 || qvfwPopup_IE4);\r\n"
        " qvfwPopup_isMac = (navigator.appVersion.indexOf('Mac') != -1);\r\n"
        " qvfwPopup_isMenu = (qvfwPopup_NS4 || (qvfwPopup_IE4 && !qvfwPopup_isMac));\r\n"
        " if (!qvfwPopup_ver4) event = null;\r\n"
        "if (qvfwPopup_isMenu)\r\n"
        "{\r\n"
        "  menuVersion = 3;\r\n"
        "  isFrames = false;\r\n"
        "  mainFrName = 'main';\r\n"
        "  clickStart = true;\r\n"
        "  clickKill = true;\r\n"
        "  secondsVisible = 1;\r\n"
        "}\r\n"
        "</SCRIPT>\r\n"
        "<SCRIPT LANGUAGE='JavaScript' SRC='/js/QvFwPopup.js'></SCRIPT>\r\n";
    // The second call must write the whole script again; nothing is left out because it was
    // already written once.
    EXPECT_EQ(page.run(popup, "InsertJS"), script);
    EXPECT_EQ(page.run(popup, "InsertJS"), script);
    EXPECT_EQ(page.run(popup, "onMouseOver"), "startIt(); popUp(elMenu1,event)");
    EXPECT_EQ(page.run(popup, "onMouseOut"), "startIt(); popUp(elMenu1,event)");
}

}  // namespace
}  // namespace qv::test
