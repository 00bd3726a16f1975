#include "addon/toc.h"
#include "platform/automation/class_info.h"

#include "platform/automation/late_bound.h"
#include "addon/quote_escaping.h"

namespace qv {
namespace {

constexpr char kCrLf[] = "\r\n";
constexpr char kSlashes[] = "///////////////////////////////////\r\n";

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
void appendNode(std::string& out, const std::string& t, const Variant& id) {
    out += t;
    out += "_node";
    out += id.toText();
}

}  // namespace

TOC::TOC() : Renderer("Toc('") {
    settings_.addDefault("Name", "");
    settings_.addDefault("Index", "");
    settings_.addDefault("ImagePath", "/images");
    settings_.addDefault("JsPath", "/js");
    settings_.addDefault("iconWidth", "24");
    settings_.addDefault("iconHeight", "22");
    settings_.addDefault("showRoot", "true");
    settings_.addDefault("showIcons", "true");
    settings_.addDefault("showTextLinks", "true");
    settings_.addDefault("ExpandLevel", int16_t(1));
    settings_.addDefault(
        "ITEMFOLDERLINK",
        "{color:red;     font-weight:bold;   font-family:arial;  font-size:10pt; text-decoration:none;}");
    settings_.addDefault("ITEMFOLDERNOLINK", "{color:black;   font-weight:bold;   font-family:arial;  font-size:10pt;}");
    settings_.addDefault(
        "ITEMLINK", "{color:blue;    font-weight:bold;   font-family:arial;  font-size:10pt; text-decoration:none;}");
    settings_.addDefault("ITEMNOLINK", "{color:gray;    font-weight:bold;   font-family:arial;  font-size:10pt;}");
    settings_.addDefault("ITEMROOT", "{}");
}

void TOC::buildStyle() {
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
    scriptInserted_ = true;
}

void TOC::buildScript() {
    const std::string index = setting("INDEX");
    const std::string t = "myToc" + index;
    // INDEX also stands inside script strings: escape it like any setting.
    const std::string indexLit = jsLiteral(index, '\'');
    write(std::string("<SCRIPT>") + kCrLf);
    write(std::string("// Toc creation") + kCrLf);
    write(kSlashes);
    write("var " + t + " = new QvFwToc_toc('myToc" + indexLit + "');" + kCrLf);
    write(std::string("// Styles options") + kCrLf);
    write(kSlashes);
    write(t + ".styleItemLink        ='QvFwToc" + indexLit + "ItemLink';" + kCrLf);
    write(t + ".styleItemNoLink      ='QvFwToc" + indexLit + "ItemNoLink';" + kCrLf);
    write(t + ".styleItemFolderLink  ='QvFwToc" + indexLit + "ItemFolderLink';" + kCrLf);
    write(t + ".styleItemFolderNoLink='QvFwToc" + indexLit + "ItemFolderNoLink';" + kCrLf);
    write(t + ".showRoot = " + setting("showRoot") + ";" + kCrLf);
    write(t + ".showIcons = " + setting("showIcons") + ";" + kCrLf);
    write(t + ".showTextLinks = " + setting("showTextLinks") + ";" + kCrLf);
    const std::string imagePath = setting("ImagePath");
    write(t + ".iconPath = '" + jsLiteral(imagePath, '\'') + "';" + kCrLf);
    write(t + ".iconWidth = '" + jsLiteral(setting("iconWidth"), '\'') + "';" + kCrLf);
    write(t + ".iconHeight = '" + jsLiteral(setting("iconHeight"), '\'') + "';" + kCrLf);
    for (const IconLine& line : kIconLines) {
        // The path and the file name form one literal: escaped together so
        // that a path ending in "<" cannot form "</" with the file's "/".
        write(t + line.field + jsLiteral(imagePath + line.file, '\'') + "';" + kCrLf);
    }
    buildNodes(t);
    write(std::string("</SCRIPT>") + kCrLf);
}

void TOC::buildNodes(const std::string& t) {
    using namespace late_bound;
    const Ref<Object>& tree = treeObject();
    if (read(object(read(tree, "Items")), "Count").toI4() == 0) return;

    std::string line;
    line.reserve(256);
    // The item text as it stands inside the script string: HTML-encoded by
    // the page's Server, then escaped for the literal.
    auto appendText = [&](const Ref<Object>& link) {
        const Variant encoded = htmlEncodeValue(text(link, "Text"));
        if (encoded.isText())
            appendJsLiteral(line, encoded.text(), '\'');
        else
            appendJsLiteral(line, encoded.toText(), '\'');
    };

    const Ref<Object> root = object(read(tree, "RootItem"));
    const Ref<Object> rootLink = object(read(root, "Link"));
    appendNode(line, t, read(root, "ID"));
    line += "= ";
    line += t;
    line += ".makeFolder('";
    appendText(rootLink);
    line += "','','','";
    appendJsLiteral(line, text(rootLink, "Icon"), '\'');
    line += "');\r\n";
    write(std::move(line));

    // The collection that Items returns, indexed through its default member
    // (what Items(position) on the tree does, without finding Items again
    // for every item).
    const Ref<Object> items = object(read(tree, "Items"));
    const int16_t count = read(items, "Count").toI2();
    for (int16_t position = 2; position <= count && position > 0; ++position) {
        const Ref<Object> item = object(itemAt(items, position));
        const Variant id = read(item, "ID");
        const Ref<Object> link = object(read(item, "Link"));
        line.clear();
        appendNode(line, t, id);
        line += "= ";
        line += t;
        if (flag(item, "HasChild")) {
            line += ".makeFolder('";
            appendText(link);
            line += "','','','";
        } else {
            line += ".makeItem('";
            appendText(link);
            line += "', '";
            appendJsLiteral(line, text(link, "Href"), '\'');
            line += "','";
            appendJsLiteral(line, text(link, "Target"), '\'');
            line += "','";
        }
        appendJsLiteral(line, text(link, "Icon"), '\'');
        line += "');\r\n";
        writeKeeping(line);

        line.clear();
        line += t;
        line += ".insertNode(";
        appendNode(line, t, read(item, "ParentID"));
        line += ", ";
        appendNode(line, t, id);
        line += ");\r\n";
        writeKeeping(line);
        if (position == INT16_MAX) break;
    }
}

void TOC::buildMenu() {
    const std::string index = setting("INDEX");
    write("<SCRIPT>");
    write("myToc" + index + ".display (myToc" + index + "_node1," + setting("ExpandLevel") + ")");
    write(std::string("</SCRIPT>") + kCrLf);
}

void TOC::expandAllHref() { write("javascript:myToc" + setting("INDEX") + ".expandAll();void(0);"); }

void TOC::collapseAllHref() { write("javascript:myToc" + setting("INDEX") + ".collapseAll();void(0);"); }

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
