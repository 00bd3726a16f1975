/*
 * Turns a tree into script arrays for cascading menus, together with the style sheet, option
 * script and handler calls that go with them. Settings start from one shared table of defaults,
 * and the output methods read them as they run, except that the style sheet is fixed at its first
 * use. Assigning an item style also resets the matching colour setting, which the arrays carry.
 * Drawing looks for finished arrays in the output cache first, and otherwise walks the tree. INDEX
 * goes into class names, array names and handler calls, so set it before producing any of them.
 */
#include "addon/popup_menu.h"
#include "platform/automation/class_info.h"

#include <memory>
#include <utility>
#include <vector>

#include "addon/quote_escaping.h"
#include "addon/render_cache.h"
#include "platform/automation/text_case.h"

namespace qv {
namespace {

using namespace std::string_view_literals;

constexpr char kCrLf[] = "\r\n";
constexpr char kFolderStyle[] =
    "{color:black; font-weight:normal; font-family:helv; font-size:8pt; text-decoration:none; "
    "background-color:#D3D3D3;}";
constexpr char kNoLinkStyle[] =
    "{color:gray; font-weight:normal; font-family:helv; font-size:8pt; text-decoration:none; "
    "background-color:#D3D3D3;}";

// Each item style and the colour setting that assigning it updates.
constexpr std::pair<std::string_view, std::string_view> kPairedColours[] = {
    {"ITEMLINK", "ITEMLINKBGCOLOR"},
    {"ITEMNOLINK", "ITEMNOLINKBGCOLOR"},
    {"ITEMHILIGHT", "OVERBGCOLOR"},
    {"ITEMFOLDERLINK", "ITEMFOLDERLINKBGCOLOR"},
    {"ITEMFOLDERNOLINK", "ITEMFOLDERNOLINKBGCOLOR"},
};

// Gives the position of the first match, ignoring case. An empty search text counts as not found,
// unlike string_view::find, which would report 0.
size_t findNoCase(std::string_view text, std::string_view what) {
    if (what.empty() || what.size() > text.size()) return std::string_view::npos;
    for (size_t i = 0; i + what.size() <= text.size(); ++i)
        if (equalsNoCase(text.substr(i, what.size()), what)) return i;
    return std::string_view::npos;
}

bool isQuote(char c) { return c == '"' || c == '\''; }

// A PopupMenu's settings with their defaults: made once, shared by every PopupMenu.
std::shared_ptr<const SettingsDefaults> makePopupMenuDefaults() {
    // Every value is text, even numbers and flags, because the drawing code pastes many of them
    // into the script as they stand: "false", "24" and "null" become a boolean, a number and a
    // null there.
    auto defaults = std::make_shared<SettingsDefaults>();
    defaults->add("ITEMFOLDERLINK", kFolderStyle);
    defaults->add("ITEMFOLDERNOLINK", kNoLinkStyle);
    defaults->add("ITEMLINK", kFolderStyle);
    defaults->add("ITEMNOLINK", kNoLinkStyle);
    defaults->add("ITEMHILIGHT",
                         "{color:white;font-weight:normal;font-family:helv;font-size:8pt;text-decoration:none;"
                         "background-color:#000080;}");
    defaults->add("NAME", "");
    defaults->add("INDEX", "");
    // IMAGEPATH and JSPATH carry no trailing slash; the code that uses them adds one, as in
    // "/images/next.gif".
    defaults->add("IMAGEPATH", "/images");
    defaults->add("JSPATH", "/js");
    defaults->add("ISFRAMES", "false");
    defaults->add("MAINFRNAME", "main");
    defaults->add("NAVFRLOC", "left");
    defaults->add("LEFTPOS", "0");
    defaults->add("TOPPOS", "0");
    defaults->add("MENUNEXTICON", "next.gif");
    defaults->add("MENUITEMICON", "item.gif");
    defaults->add("MENUITEMFOLDERICON", "folder.gif");
    defaults->add("IMAGEWIDTH", "24");
    defaults->add("IMAGEHEIGHT", "22");
    defaults->add("MENUWIDTH", "200");
    defaults->add("MENUSEPARATORCOLOR", "#A3A3A3");
    defaults->add("MENUSEPARATORHEIGHT", "2");
    defaults->add("MENUBORDERCOLOR", "#A3A3A3");
    defaults->add("CLICKSTART", "true");
    defaults->add("CLICKKILL", "true");
    defaults->add("KEEPHILITE", "true");
    defaults->add("SECONDVISIBLE", "1");
    defaults->add("SHOWVISITED", "true");
    defaults->add("CHILDOVERLAP", "5");
    defaults->add("CHILDOFFSET", "3");
    defaults->add("PERCENTOVER", "null");
    defaults->add("ITEMPAD", "3");
    defaults->add("BORDERWIDTH", "2");
    defaults->add("BORDERSTYLE", "outset");
    // These five colours repeat the background-color of the default item styles, since defaults do
    // not pass through applyRules. Change a default style and its colour together.
    defaults->add("ITEMLINKBGCOLOR", "#D3D3D3");
    defaults->add("ITEMNOLINKBGCOLOR", "#D3D3D3");
    defaults->add("ITEMFOLDERLINKBGCOLOR", "#D3D3D3");
    defaults->add("ITEMFOLDERNOLINKBGCOLOR", "#D3D3D3");
    defaults->add("OVERBGCOLOR", "#000080");
    return defaults;
}

}  // namespace

// The prefix becomes the source of a refused setting's error, as in Menu('KEY').
PopupMenu::PopupMenu() : Renderer("Menu('", SettingsDefaults::shared<makePopupMenuDefaults>()) {}

// Finds the property by plain text search, ignoring case, and takes what stands between the next
// colon and semicolon. For background-color in "{color:red; Background-Color: '#FFF' ;}" the raw
// value is " '#FFF' ", which is trimmed to #FFF.
std::string PopupMenu::getStyleValue(std::string_view style, std::string_view property) {
    const size_t name = findNoCase(style, property);
    if (name == std::string_view::npos) return {};
    // Both searches start at the property's name, so declarations before it cannot supply the
    // colon or the semicolon.
    const size_t colon = style.find(':', name);
    const size_t semicolon = style.find(';', name);
    if (colon == std::string_view::npos) return {};
    // Without a ";" the value runs to the character before the last one
    // (normally the closing "}").
    const size_t end = semicolon != std::string_view::npos ? semicolon : style.size() - 1;
    // Covers an empty value and a name without a colon of its own: in
    // "{background-color;color:red}" the colon found lies after the semicolon. Without this test
    // the unsigned length below would wrap around and take the rest of the text.
    if (end <= colon + 1) return {};
    std::string_view value = style.substr(colon + 1, end - colon - 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    if (!value.empty() && isQuote(value.front())) value.remove_prefix(1);
    // Emptiness is tested again because a value of one lone quote has just become empty.
    if (!value.empty() && isQuote(value.back())) value.remove_suffix(1);
    return std::string(value);
}

// Keeps the colour settings in step with the styles. Assigning "{background-color:#000080;}" to
// ITEMHILIGHT sets OVERBGCOLOR to "#000080"; a colour assigned afterwards replaces it, until the
// style is assigned again.
void PopupMenu::applyRules(const std::string& upperKey, Variant& value) {
    for (const auto& [style, colour] : kPairedColours) {
        // The comparison is case-sensitive, so the key must arrive in upper case, like the table's
        // names.
        if (upperKey != style) continue;
        // A style that names no background-color sets the colour to an empty text rather than
        // leaving the former one.
        settings_.replace(std::string(colour), Variant(getStyleValue(value.toText(), "background-color")));
        return;
    }
}

void PopupMenu::buildStyle() {
    // Empty means not built yet; a built sheet is never empty, as it holds at least the STYLE
    // tags. INDEX is frozen here along with the styles.
    if (styleSheet_.empty()) {
        const std::string index = setting("INDEX");
        std::string s;
        s += kCrLf;
        s += "<STYLE TYPE='text/css'>"sv;
        s += kCrLf;
        s += ".QvFwPopup" + index + "ITEMFOLDERLINK " + setting("ITEMFOLDERLINK") + kCrLf;
        s += ".QvFwPopup" + index + "ITEMFOLDERNOLINK " + setting("ITEMFOLDERNOLINK") + kCrLf;
        s += ".QvFwPopup" + index + "ItemLink " + setting("ITEMLINK") + kCrLf;
        s += ".QvFwPopup" + index + "ItemNoLink " + setting("ITEMNOLINK") + kCrLf;
        s += ".QvFwPopup" + index + "ItemHilight " + setting("ITEMHILIGHT") + kCrLf;
        s += "</STYLE>"sv;
        s += kCrLf;
        styleSheet_ = std::move(s);
    }
    write(styleSheet_);
}

// Settings written without quotes must be script expressions as they stand, such as true or 1;
// MAINFRNAME is text and goes through jsLiteral. The options come before the library's script tag
// because scripts run in document order and the library must find them set.
void PopupMenu::insertJS() {
    auto line = [this](const std::string& text) { write(text + kCrLf); };
    line("<SCRIPT LANGUAGE='JavaScript'>");
    line(" qvfwPopup_NS4 = (document.layers);");
    line(" qvfwPopup_IE4 = (document.all);");
    line(" qvfwPopup_ver4 = (qvfwPopup_NS4 || qvfwPopup_IE4);");
    line(" qvfwPopup_isMac = (navigator.appVersion.indexOf('Mac') != -1);");
    line(" qvfwPopup_isMenu = (qvfwPopup_NS4 || (qvfwPopup_IE4 && !qvfwPopup_isMac));");
    line(" if (!qvfwPopup_ver4) event = null;");
    line("if (qvfwPopup_isMenu)");
    line("{");
    line("  menuVersion = 3;");
    line("  isFrames = " + setting("ISFRAMES") + ";");
    line("  mainFrName = '" + jsLiteral(setting("MAINFRNAME"), '\'') + "';");
    line("  clickStart = " + setting("CLICKSTART") + ";");
    line("  clickKill = " + setting("CLICKKILL") + ";");
    line("  secondsVisible = " + setting("SECONDVISIBLE") + ";");
    line("}");
    line("</SCRIPT>");
    line("<SCRIPT LANGUAGE='JavaScript' SRC='" + setting("JSPATH") + "/QvFwPopup.js'></SCRIPT>");
}

void PopupMenu::buildMenu() {
    draw([this](PageWriter& out, auto& source) {
        // The arrays drawn from a snapshot tree are kept and appended again
        // for the same settings.
        const std::string key = outputCacheKey("BuildMenu", source.stamp());
        // An empty key means that this drawing cannot be cached, so it is neither looked up here
        // nor stored below.
        const auto kept = key.empty() ? nullptr : RenderCache::instance().find(key);
        if (kept) {
            out.write(std::string("<SCRIPT LANGUAGE='JavaScript1.2'>") + kCrLf);
            if (menuSoFar().empty())
                cachedMenu_ = kept;
            else
                menuTextToExtend() += *kept;
        } else {
            // The root is read before the opening tag is written, so an error from reading it
            // comes before any output of this branch. A root that is merely absent raises only at
            // required(), after the tag.
            const auto root = source.rootItem();
            out.write(std::string("<SCRIPT LANGUAGE='JavaScript1.2'>") + kCrLf);
            const auto rootItem = source.required(root);
            // Marks where this call's arrays begin. The call also moves any shared cached text
            // into menuText_, to which buildMenuArrays appends directly, so it must come first.
            const size_t start = menuTextToExtend().size();
            if (source.hasChild(rootItem)) buildMenuArrays(source, source.child(rootItem), setting("INDEX"));
            // Only this call's part is stored, because the key describes one drawing and not the
            // earlier calls on this renderer.
            if (!key.empty()) RenderCache::instance().insert(key, menuText_.substr(start));
        }
        // Writes the arrays of earlier calls too: a second call on the same renderer sends the
        // first call's arrays again, followed by its own.
        out.write(menuSoFar());
        out.write(std::string("</SCRIPT>") + kCrLf);
    });
}

std::string& PopupMenu::menuTextToExtend() {
    if (cachedMenu_) {
        // The cached text is shared and const, so extending it takes a copy. Nothing is lost by
        // the assignment, as menuText_ is empty while cachedMenu_ is set.
        menuText_ = *cachedMenu_;
        cachedMenu_.reset();
    }
    return menuText_;
}

template <class Source>
void PopupMenu::buildMenuArrays(Source& source, const typename Source::ItemOrEmpty& firstItem,
                                const std::string& menuId) {
    std::string& out = menuText_;

    // The top-level array's head, in script-string form where it stands
    // between apostrophes.
    auto quoted = [this](std::string_view key) { return "'" + jsLiteral(setting(key), '\'') + "'"; };
    // Built once, before the walk. The order of the values is the array's layout, by position, and
    // the text ends with a comma so that the first item can follow directly.
    std::string head;
    head += setting("MENUWIDTH") + "," + setting("LEFTPOS") + "," + setting("TOPPOS") + ",";
    head += quoted("ITEMLINKBGCOLOR") + "," + quoted("ITEMNOLINKBGCOLOR") + "," + quoted("ITEMFOLDERLINKBGCOLOR") + ",";
    head += quoted("ITEMFOLDERNOLINKBGCOLOR") + "," + quoted("OVERBGCOLOR") + "," + quoted("MENUBORDERCOLOR") + ",";
    head += quoted("MENUSEPARATORCOLOR") + "," + setting("MENUSEPARATORHEIGHT") + "," + quoted("BORDERSTYLE") + ",";
    head += setting("BORDERWIDTH") + ",'" + jsLiteral(setting("IMAGEPATH") + "/" + setting("MENUNEXTICON"), '\'') + "',";
    head += setting("IMAGEWIDTH") + "," + setting("IMAGEHEIGHT") + "," + setting("ITEMPAD") + "," + setting("KEEPHILITE");
    head += "," + quoted("NAVFRLOC") + "," + setting("CHILDOVERLAP") + "," + setting("CHILDOFFSET") + ",";
    head += setting("PERCENTOVER") + ",";

    // The default icons, already in the form they take inside the item's
    // double-quoted string.
    const std::string imagePath = setting("IMAGEPATH");
    const std::string folderIcon = setting("MENUITEMFOLDERICON");
    const std::string leafIcon = setting("MENUITEMICON");
    std::string folderImg, leafImg;
    // An empty icon setting leaves the image text empty, so such items show no image at all
    // instead of one with a broken path.
    if (!folderIcon.empty())
        folderImg = "<IMG align='ABSMIDDLE' SRC='" + jsLiteral(imagePath + "/" + folderIcon, '"') + "' BORDER=0>";
    if (!leafIcon.empty())
        leafImg = "<IMG  align='ABSMIDDLE' SRC='" + jsLiteral(imagePath + "/" + leafIcon, '"') + "' BORDER=0>";

    // Menus come out depth first, each array before those of its sub-menus,
    // as the recursive definition has it; an explicit stack keeps deep trees
    // off the call stack.
    struct Menu {
        typename Source::ItemOrEmpty first;
        std::string id;
    };
    std::vector<Menu> pending;
    pending.push_back({firstItem, menuId});
    std::vector<Menu> subMenus;
    while (!pending.empty()) {
        // Moved out and popped before the walk, since pushing the sub-menus may reallocate the
        // vector and would invalidate a reference into it.
        Menu menu = std::move(pending.back());
        pending.pop_back();
        out += "QvFwPopup"sv;
        out += menu.id;
        out += " = new Array("sv;
        // Only the top-level id has no underscore, so only that array gets the head. INDEX must
        // therefore contain none, or the head would be left out.
        if (menu.id.find('_') == std::string::npos) out += head;

        subMenus.clear();
        typename Source::Item item = source.required(menu.first);
        // Counts all items, not just folders, so an id gives positions: with INDEX "1", the third
        // item's sub-menu is "1_3" and the second item within that opens "1_3_2".
        for (int number = 1;; ++number) {
            const typename Source::Link link = source.link(item);
            const bool hasChild = source.hasChild(item);
            const auto icon = source.icon(link);
            out += '"';
            // A link's own icon is used as given, without IMAGEPATH in front; only the default
            // icons get the path.
            if (!icon.empty()) {
                out += "<IMG  align='ABSMIDDLE' SRC='"sv;
                appendJsLiteral(out, icon, '"');
                out += "' BORDER=0>"sv;
            } else {
                out += hasChild ? folderImg : leafImg;
            }
            source.appendEncodedText(out, link, '"');
            out += "\",'"sv;
            appendJsLiteral(out, source.href(link), '\'');
            out += "','"sv;
            appendJsLiteral(out, source.target(link), '\'');
            out += "',"sv;
            out += hasChild ? '1' : '0';
            // An item whose children lie below the depth that was loaded
            // has no Child: it is drawn as a folder without a sub-menu (the
            // client library takes a missing array for that).
            if (hasChild) {
                typename Source::ItemOrEmpty child = source.child(item);
                if (source.present(child))
                    subMenus.push_back(Menu{std::move(child), menu.id + "_" + std::to_string(number)});
            }
            // The comma is written only once another item is known to follow, so none stands
            // before the closing parenthesis.
            if (!source.hasSibling(item)) break;
            out += ',';
            item = source.sibling(item);
        }
        out += ")\r\n"sv;
        // Pushed in reverse because the stack returns the last one first. With sub-menus 1_1 and
        // 1_3, 1_1 ends on top and is written next, with everything below it, before 1_3.
        for (auto it = subMenus.rbegin(); it != subMenus.rend(); ++it) pending.push_back(std::move(*it));
    }
}

// With INDEX "2" this writes "startIt(); popUp(elMenu2,event)", without a line break, so that it
// fits inside an event attribute.
void PopupMenu::onMouseOver() { write("startIt(); popUp(elMenu" + setting("INDEX") + ",event)"); }

void PopupMenu::onMouseOut() { write("startIt(); popUp(elMenu" + setting("INDEX") + ",event)"); }

const ClassInfo& PopupMenu::classInfo() const {
    // Built at the first call and shared by all instances; the language makes the initialisation
    // of a local static thread-safe. The names in quotes are the ones that late-bound callers use,
    // so renaming one breaks them even though the C++ still compiles.
    static const ClassInfo info =
        ClassBuilder<PopupMenu>("PopupMenu", "QuorvelFw.PopupMenu")
            .get<&PopupMenu::response>("m_oResponse")
            .set<&PopupMenu::setResponse>("m_oResponse", {byRef("oResponse")})
            .get<&PopupMenu::server>("m_oServer")
            .set<&PopupMenu::setServer>("m_oServer", {byRef("oServer")})
            .get<&PopupMenu::tree>("Tree")
            .set<&PopupMenu::setTree>("Tree", {byRef("oTree")})
            .get<&PopupMenu::property>("Properties", {byRef("sKey")})
            .let<&PopupMenu::setProperty>("Properties", {byRef("sKey"), byRef("value")})
            .method<&PopupMenu::buildStyle>("BuildStyle")
            .method<&PopupMenu::insertJS>("InsertJS")
            .method<&PopupMenu::buildMenu>("BuildMenu")
            .method<&PopupMenu::onMouseOver>("onMouseOver")
            .method<&PopupMenu::onMouseOut>("onMouseOut")
            .defaultMember("Properties")
            .build();
    return info;
}

}  // namespace qv
