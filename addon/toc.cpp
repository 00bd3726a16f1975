/*
 * Writes a table of contents as JavaScript: a client-side object, one node per tree item, and the
 * calls that link each node to its parent. The style, script and menu methods build on names made
 * from INDEX, such as myToc0 and QvFwToc0ItemLink, so INDEX has to be set before the first of them
 * runs. In the page, the library from insertJS comes first, then the script from buildScript, then
 * the display call from buildMenu. Of these, buildScript alone reads the tree and uses the output
 * cache.
 */
#include "addon/toc.h"
#include "platform/automation/class_info.h"

#include <memory>

#include "addon/quote_escaping.h"
#include "addon/render_cache.h"

namespace qv {
namespace {

// Its items are numbered with 16-bit positions.
constexpr ItemLimit kTocLimit{"the table of contents", "draw a Navigator view or use branches on demand"};

using namespace std::string_view_literals;

constexpr char kCrLf[] = "\r\n";
// A JavaScript comment line. It carries its own line break, without which the statement written
// next would become part of the comment.
constexpr char kSlashes[] = "///////////////////////////////////\r\n";

// One icon assignment in the script: field ends with the apostrophe that opens the string, file is
// appended to ImagePath, and buildScript closes the string.
struct IconLine {
    const char* field;
    const char* file;
};
constexpr IconLine kIconLines[] = {
    {".iconEmpty = '", "/Empty.gif"},
    {".iconPlus = '", "/Plus.gif"},
    {".iconPlus1 = '", "/Plus1.gif"},
    {".iconPlus2 = '", "/Plus2.gif"},
    {".iconMinus = '", "/Minus.gif"},
    {".iconMinus1 = '", "/Minus1.gif"},
    {".iconMinus2 = '", "/Minus2.gif"},
    {".iconLine1 = '", "/Line1.gif"},
    {".iconLine2 = '", "/Line2.gif"},
    {".iconLine3 = '", "/Line3.gif"},
    {".iconItem = '", "/Item.gif"},
    {".iconFolderExpanded = '", "/FolderExp.gif"},
    {".iconFolderCollapsed = '", "/FolderCol.gif"},
};

// T, "_node" and a number.
template <class Id>
void appendNode(std::string& out, std::string_view t, const Id& id) {
    // With t as myToc0 and an id of 5 this gives myToc0_node5. buildMenu spells such a name by
    // hand, so the two must change together.
    out += t;
    out += "_node"sv;
    appendId(out, id);
}

// One node line per item and one insertNode line per item after the root;
// every item must follow its parent in Items.
template <class Source>
void writeNodes(Source& source, PageWriter& out, std::string_view t) {
    typename Source::Items items = source.items();
    // Leaves before the root is asked for, because required() below is meant for a tree that has
    // one.
    if (source.count(items) == 0) return;

    const typename Source::Item root = source.required(source.rootItem());
    const typename Source::Link rootLink = source.link(root);
    std::string& line = out.text();
    appendNode(line, t, source.id(root));
    line += "= "sv;
    line += t;
    line += ".makeFolder('"sv;
    source.appendEncodedText(line, rootLink, '\'');
    // Two empty arguments stand between the text and the icon, in the places where makeItem takes
    // the link and its target. A folder's own link is therefore not written.
    line += "','','','"sv;
    appendJsLiteral(line, source.icon(rootLink), '\'');
    line += "');\r\n"sv;
    out.endWrite();

    // Items and its Count again, as 16-bit positions.
    items = source.items();
    const int16_t count = source.shortCount(items, kTocLimit);
    // Position 1 is taken to be the root, written above, so the loop starts at 2. With a count of
    // 32767 the increment would wrap to a negative position; the break at INT16_MAX ends the loop
    // before that.
    for (int16_t position = 2; position <= count && position > 0; ++position) {
        const typename Source::Item item = source.itemAt(items, position);
        const typename Source::Id id = source.id(item);
        const typename Source::Link link = source.link(item);
        appendNode(line, t, id);
        line += "= "sv;
        line += t;
        // Having children decides the node's kind: makeFolder for a branch, makeItem with link and
        // target for a leaf.
        if (source.hasChild(item)) {
            line += ".makeFolder('"sv;
            source.appendEncodedText(line, link, '\'');
            line += "','','','"sv;
        } else {
            line += ".makeItem('"sv;
            source.appendEncodedText(line, link, '\'');
            line += "', '"sv;
            appendJsLiteral(line, source.href(link), '\'');
            line += "','"sv;
            appendJsLiteral(line, source.target(link), '\'');
            line += "','"sv;
        }
        appendJsLiteral(line, source.icon(link), '\'');
        line += "');\r\n"sv;
        out.endWrite();

        // Item 7 under parent 3 gives myToc0.insertNode(myToc0_node3, myToc0_node7); and both
        // variables must exist by then, hence the rule that parents come first.
        line += t;
        line += ".insertNode("sv;
        appendNode(line, t, source.parentId(item));
        line += ", "sv;
        appendNode(line, t, id);
        line += ");\r\n"sv;
        out.endWrite();
        if (position == INT16_MAX) break;
    }
}

// A TOC's settings with their defaults: made once, shared by every TOC.
std::shared_ptr<const SettingsDefaults> makeTOCDefaults() {
    auto defaults = std::make_shared<SettingsDefaults>();
    defaults->add("Name", "");
    defaults->add("Index", "");
    defaults->add("ImagePath", "/images");
    defaults->add("JsPath", "/js");
    defaults->add("iconWidth", "24");
    defaults->add("iconHeight", "22");
    // Text, not a Boolean: buildScript writes it without quotes, and JavaScript's literal is the
    // lower-case true.
    defaults->add("showRoot", "true");
    defaults->add("showIcons", "true");
    defaults->add("showTextLinks", "true");
    defaults->add("ExpandLevel", int16_t(1));
    defaults->add(
        "ITEMFOLDERLINK",
        "{color:red;     font-weight:bold;   font-family:arial;  font-size:10pt; text-decoration:none;}");
    defaults->add("ITEMFOLDERNOLINK", "{color:black;   font-weight:bold;   font-family:arial;  font-size:10pt;}");
    defaults->add(
        "ITEMLINK", "{color:blue;    font-weight:bold;   font-family:arial;  font-size:10pt; text-decoration:none;}");
    defaults->add("ITEMNOLINK", "{color:gray;    font-weight:bold;   font-family:arial;  font-size:10pt;}");
    defaults->add("ITEMROOT", "{}");
    return defaults;
}

}  // namespace

TOC::TOC() : Renderer("Toc('", SettingsDefaults::shared<makeTOCDefaults>()) {}

void TOC::buildStyle() {
    // These class names must match the ones that buildScript hands to the client object, or the
    // nodes lose their styles.
    const std::string index = setting("INDEX");
    write(std::string("<STYLE TYPE='text/css'>") + kCrLf);
    write(".QvFwToc" + index + "ItemFolderNoLink   " + setting("ITEMFOLDERNOLINK") + kCrLf);
    write(".QvFwToc" + index + "ItemFolderLink     " + setting("ITEMFOLDERLINK") + kCrLf);
    write(".QvFwToc" + index + "ItemNoLink         " + setting("ITEMNOLINK") + kCrLf);
    write(".QvFwToc" + index + "ItemLink           " + setting("ITEMLINK") + kCrLf);
    write(std::string("</STYLE>") + kCrLf);
}

void TOC::insertJS() {
    if (scriptInserted_) return;
    write("<SCRIPT LANGUAGE='JavaScript' SRC='" + setting("JsPath") + "/QvFwToc.js'></SCRIPT>" + kCrLf);
    // Set only after the write, so if the write raises, a later call tries again.
    scriptInserted_ = true;
}

void TOC::buildScript() {
    draw([this](PageWriter& out, auto& source) {
        // The whole script of a snapshot tree is kept and written again for
        // the same settings.
        const std::string key = outputCacheKey("BuildScript", source.stamp());
        if (!key.empty()) {
            if (const auto kept = RenderCache::instance().find(key)) return out.write(*kept);
        }
        std::string recording;
        if (!key.empty()) out.record(&recording);

        const std::string index = setting("INDEX");
        // With INDEX 0 the variable is myToc0. t stands bare as an identifier, while indexLit is
        // for the places inside quotes; the first statement uses both, giving the client object
        // its own variable name as a string.
        const std::string t = "myToc" + index;
        // INDEX also stands inside script strings: escape it like any setting.
        const std::string indexLit = jsLiteral(index, '\'');
        out.write(std::string("<SCRIPT>") + kCrLf);
        out.write(std::string("// Toc creation") + kCrLf);
        out.write(kSlashes);
        out.write("var " + t + " = new QvFwToc_toc('myToc" + indexLit + "');" + kCrLf);
        out.write(std::string("// Styles options") + kCrLf);
        out.write(kSlashes);
        out.write(t + ".styleItemLink        ='QvFwToc" + indexLit + "ItemLink';" + kCrLf);
        out.write(t + ".styleItemNoLink      ='QvFwToc" + indexLit + "ItemNoLink';" + kCrLf);
        out.write(t + ".styleItemFolderLink  ='QvFwToc" + indexLit + "ItemFolderLink';" + kCrLf);
        out.write(t + ".styleItemFolderNoLink='QvFwToc" + indexLit + "ItemFolderNoLink';" + kCrLf);
        out.write(t + ".showRoot = " + setting("showRoot") + ";" + kCrLf);
        out.write(t + ".showIcons = " + setting("showIcons") + ";" + kCrLf);
        out.write(t + ".showTextLinks = " + setting("showTextLinks") + ";" + kCrLf);
        // Kept unescaped because it is used twice: alone for iconPath, and joined with each icon
        // file below.
        const std::string imagePath = setting("ImagePath");
        out.write(t + ".iconPath = '" + jsLiteral(imagePath, '\'') + "';" + kCrLf);
        out.write(t + ".iconWidth = '" + jsLiteral(setting("iconWidth"), '\'') + "';" + kCrLf);
        out.write(t + ".iconHeight = '" + jsLiteral(setting("iconHeight"), '\'') + "';" + kCrLf);
        for (const IconLine& line : kIconLines) {
            // The path and the file name form one literal: escaped together
            // so that a path ending in "<" cannot form "</" with the file's "/".
            out.write(t + line.field + jsLiteral(imagePath + line.file, '\'') + "';" + kCrLf);
        }
        // The nodes come after the variable and its options, since each node line calls a method
        // of that object.
        writeNodes(source, out, t);
        out.write(std::string("</SCRIPT>") + kCrLf);

        // Reached only when the whole script was drawn, so an error on the way leaves no partial
        // script in the cache. The flush comes first so that text still held by the writer gets
        // into the recording before it is moved away.
        if (!key.empty()) {
            out.flush();
            RenderCache::instance().insert(key, std::move(recording));
        }
    });
}

void TOC::buildMenu() {
    // With INDEX 0 and the default ExpandLevel this writes myToc0.display (myToc0_node1,1). The
    // node name is fixed, so the script from buildScript must stand earlier in the page and have
    // declared a node with id 1.
    const std::string index = setting("INDEX");
    write("<SCRIPT>");
    write("myToc" + index + ".display (myToc" + index + "_node1," + setting("ExpandLevel") + ")");
    write(std::string("</SCRIPT>") + kCrLf);
}

// Writes just the address, for use as a link's HREF value. The closing void(0) makes the
// expression undefined, so the browser stays on the page instead of showing a result.
void TOC::expandAllHref() { write("javascript:myToc" + setting("INDEX") + ".expandAll();void(0);"); }

void TOC::collapseAllHref() { write("javascript:myToc" + setting("INDEX") + ".collapseAll();void(0);"); }

// Built once and shared by every TOC. With Properties as the default member, a page can read a
// setting without naming the member.
const ClassInfo& TOC::classInfo() const {
    static const ClassInfo info = ClassBuilder<TOC>("TOC", "QuorvelFw.TOC")
                                      .get<&TOC::response>("m_oResponse")
                                      .set<&TOC::setResponse>("m_oResponse", {byRef("oResponse")})
                                      .get<&TOC::server>("m_oServer")
                                      .set<&TOC::setServer>("m_oServer", {byRef("oServer")})
                                      .get<&TOC::property>("Properties", {byRef("sKey")})
                                      .let<&TOC::setProperty>("Properties", {byRef("sKey"), byRef("value")})
                                      .method<&TOC::buildStyle>("BuildStyle")
                                      .method<&TOC::insertJS>("InsertJS")
                                      .method<&TOC::buildScript>("BuildScript")
                                      .method<&TOC::buildMenu>("BuildMenu")
                                      .method<&TOC::expandAllHref>("ExpandAllHref")
                                      .method<&TOC::collapseAllHref>("CollapseAllHref")
                                      .get<&TOC::tree>("Tree")
                                      .set<&TOC::setTree>("Tree", {byRef("oTree")})
                                      .defaultMember("Properties")
                                      .build();
    return info;
}

}  // namespace qv
