// The debug pages of a Tree: HTML tables of the tree's settings and of its
// loaded items, written piece by piece through the late-bound Write of the
// response object in m_Response. Every value shown is HTML-encoded, and a
// connection string is shown with its password masked.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/model/ace.h"
#include "core/model/acl.h"
#include "core/model/item.h"
#include "core/model/link.h"
#include "core/tree/tree.h"
#include "platform/automation/platform_errors.h"
#include "platform/data/connect_string.h"
#include "platform/page/server.h"
#include "platform/automation/late_bound.h"

namespace qv {
namespace {

constexpr std::string_view kCrLf = "\r\n";

std::string encode(std::string_view value) { return Server::htmlEncode(std::string(value)); }
std::string encode(int32_t value) { return Variant(value).toText(); }

template <class T>
const T& required(const Ref<T>& object) {
    if (!object) throw errors::objectNotSet();
    return *object;
}

// Writes one piece through Write of the tree's response; raises what the
// call raises (91 when there is no response object).
void writeStrict(const Tree& tree, std::string text) {
    const Ref<Object>& response = tree.mResponse();
    late_bound::invokeMethod(response, "Write", Variant(std::move(text)));
}

// Writes the pieces of a table: a piece whose reads or whose write fail is
// skipped and the next one runs.
class TableWriter {
public:
    explicit TableWriter(const Tree& tree) : tree_(tree) {}

    // A literal piece.
    void operator()(std::string_view text) const {
        piece([&] { return std::string(text); });
    }
    // A literal followed by CR LF in the same call.
    void line(std::string_view text) const {
        piece([&] { return std::string(text).append(kCrLf); });
    }
    // A piece made by `make`, which may raise while it reads what it shows.
    template <class F>
    void piece(F&& make) const {
        try {
            writeStrict(tree_, make());
        } catch (const Error&) {
        }
    }

    // Setting cell: the opening, label + value + "</font>", "</td>" CR LF.
    template <class F>
    void setting(std::string_view width, std::string_view label, F&& value) const {
        piece([&] { return std::string("<td align=left width='").append(width).append("'>"); });
        piece([&] { return std::string(label).append(value()).append("</font>"); });
        line("</td>");
    }
    // Property row of the tree table.
    template <class F>
    void property(std::string_view label, F&& value) const {
        (*this)("<tr><td align=right width='25%' valign=top>");
        (*this)(label);
        (*this)("<td width='75%'>");
        piece([&] { return std::string("<font face=arial size=2>").append(value()).append("&nbsp;</font>"); });
        line("</td></tr>");
    }
    // Link row of the item table.
    template <class F>
    void link(std::string_view label, std::string_view font, F&& value) const {
        (*this)("<tr><td align=right width='20%'>");
        (*this)(label);
        (*this)("<td width='80%'>");
        piece([&] { return std::string(font).append(value()).append("&nbsp;</font>"); });
        line("</td></tr>");
    }
    // The access-list row: "none" for an empty list, and also when the list
    // cannot be read; otherwise each trustee followed by ";".
    void accessList(const Ref<ACL>& acl) const {
        (*this)("<tr><td align=left colspan=2 width='100%'>");
        (*this)("<font face=arial size=2><b>ACL : </b>");
        if (!acl || acl->count() == 0) {
            (*this)("none");
        } else {
            for (const Ref<ACE>& ace : acl->entries())
                piece([&] { return encode(required(ace).trustee()).append(";"); });
        }
        (*this)("</font>");
        line("</td></tr>");
    }

private:
    const Tree& tree_;
};

constexpr std::string_view kHrefLabel = "<b><font face=arial size=2>&nbsp;&nbsp;Href : </font></b></td>";
constexpr std::string_view kTargetLabel = "<b><font face=arial size=2>&nbsp;&nbsp;Target : </font></b></td>";
constexpr std::string_view kTextLabel = "<b><font face=arial size=2>&nbsp;&nbsp;Text : </font></b></td>";
constexpr std::string_view kFont = "<font face=arial size=2>";
constexpr std::string_view kRedFont = "<font face=arial size=2 color='#FF0000'>";

// The opening of a titled section of the tree table (text store, database).
void sectionHeading(const TableWriter& w, std::string_view heading) {
    w.line("<tr>");
    w("<td align=left colspan=2 width='100%'>");
    w.line("<table border=0 cellspacing=1 width='550'>");
    w.line("<tr>");
    w("<td align=left colspan=2 width='100%'>");
    w(heading);
    w.line("</td></tr>");
}

void sectionEnd(const TableWriter& w) {
    w("</table>");
    w.line("</td>");
    w.line("</tr>");
}

// An item together with its loaded descendants and its following siblings:
// each run of siblings inside one BLOCKQUOTE, each item inside another, an
// item's children inside its own element after its table. The walk keeps
// its own stack of the items whose children are being shown, so a deep
// tree cannot overflow the call stack, and shows each item once, so items
// linked into a cycle end the walk instead of repeating it. Nothing is
// caught: a failure (an empty item, a missing response) ends the walk.
void showDebugBranch(Tree& tree, Ref<Item> item) {
    std::vector<Ref<Item>> open;
    std::unordered_set<const Item*> shown;
    writeStrict(tree, "<BLOCKQUOTE>");
    for (;;) {
        writeStrict(tree, "<BLOCKQUOTE>");
        writeStrict(tree, "<font face=arial size=2><b>");
        if (!item) throw errors::objectNotSet();
        shown.insert(item.get());
        tree.showDebugItemInfo(item);
        if (item->hasChild() && item->isChildLoaded() && !shown.count(item->child().get())) {
            open.push_back(item);
            item = item->child();
            writeStrict(tree, "<BLOCKQUOTE>");
            continue;
        }
        for (;;) {
            writeStrict(tree, "</b></font>");
            writeStrict(tree, "</BLOCKQUOTE>");
            if (item->hasSibling() && !shown.count(item->sibling().get())) {
                item = item->sibling();
                break;
            }
            writeStrict(tree, "</BLOCKQUOTE>");
            if (open.empty()) return;
            item = std::move(open.back());
            open.pop_back();
        }
    }
}

}  // namespace

void Tree::showDebugInfo() {
    if (!loaded()) {
        Variant from = Variant::omitted(), maxLevel = Variant::omitted();
        loadItems(from, maxLevel);
    }
    Ref<Item> root = rootItem();
    for (std::string_view text : {"<HTML>", "<HEAD>", "<TITLE>Quorvel DeBug Info</TITLE>", "</HEAD>",
                                  "<BODY bgcolor='#FFFFFF'>"})
        writeStrict(*this, std::string(text));
    showDebugTreeInfo();
    showDebugBranch(*this, root);
    writeStrict(*this, "</body>");
    writeStrict(*this, "</HTML>");
}

void Tree::showDebugTreeInfo() {
    const TableWriter w(*this);
    w.line("<table border=1 cellspacing=1 width='550'>");

    w.line("<tr>");
    w.line("<td colspan=2>");
    w.line("<table border=0 cellspacing=1 width='550'>");
    w.line("<tr>");
    w.setting("33%", "<font face=arial size=2><b>Name : </b>", [&] { return encode(name()); });
    w.setting("33%", "<font face=arial size=2><b>DataSource : </b>", [&] { return encode(dataSource()); });
    w.setting("34%", "<font face=arial size=2><b>Type : </b>", [&] { return encode(treeType()); });
    w.line("</tr>");
    w("</table>");
    w.line("</td>");
    w.line("</tr>");

    w.line("<tr>");
    w.line("<td colspan=2>");
    w.line("<table border=0 cellspacing=1 width='550'>");
    w.property("<b><font face=arial size=2>&nbsp;&nbsp;Description : </font></b></td>",
               [&] { return encode(description()); });
    w.line("</table>");
    w.line("</td>");
    w.line("</tr>");

    sectionHeading(w, "<b><font face=arial size=2>Text properties : </font></b>");
    w.property("<b><font face=arial size=2>&nbsp;&nbsp;PhysicalPath : </font></b></td>",
               [&] { return encode(physicalPath()); });
    sectionEnd(w);

    sectionHeading(w, "<b><font face=arial size=2>ODBC properties : </font></b>");
    w.property("<b><font face=arial size=2>&nbsp;&nbsp;ConnectString : </font></b></td>",
               [&] { return encode(maskConnectString(connectString())); });
    w.property("<b><font face=arial size=2>&nbsp;&nbsp;SQLSelectString : </font></b></td>",
               [&] { return encode(sqlSelectString()); });
    w.property("<b><font face=arial size=2>&nbsp;&nbsp;SQLAddString : </font></b></td>",
               [&] { return encode(sqlAddString()); });
    w.property("<b><font face=arial size=2>&nbsp;&nbsp;SQLCleanString : </font></b></td>",
               [&] { return encode(sqlCleanString()); });
    sectionEnd(w);

    w.accessList(acl());
    w.line("</table>");
}

void Tree::showDebugItemInfo(const Ref<Item>& myItem) {
    const TableWriter w(*this);
    auto item = [&]() -> const Item& { return required(myItem); };
    w.line("<table border=1 cellspacing=1 width='550'>");

    w.line("<tr>");
    w.line("<td colspan=2>");
    w.line("<table border=0 cellspacing=1 width='550'>");
    w.line("<tr>");
    w.setting("20%", "<font face=arial size=2><b>Level : </b>", [&] { return encode(item().level()); });
    w.setting("20%", "<font face=arial size=2><b>ID : </b>", [&] { return encode(item().id()); });
    w.setting("20%", "<font face=arial size=2><b>ParentID : </b>", [&] { return encode(item().parentId()); });
    w.setting("20%", "<font face=arial size=2><b>ChildID : </b>", [&] { return encode(item().childId()); });
    w.setting("20%", "<font face=arial size=2><b>SiblingID : </b>", [&] { return encode(item().siblingId()); });
    w.line("</tr>");
    w("</table>");
    w.line("<table border=0 cellspacing=1 width='550'>");
    w.line("<tr>");
    w.setting("33%", "<font face=arial size=2><b>ItemDate : </b>", [&] { return encode(item().itemDate()); });
    w.setting("33%", "<font face=arial size=2><b>LikeAFolder : </b>",
              [&] { return Variant(item().likeAFolder()).toText(); });
    w.setting("34%", "<font face=arial size=2><b>ShortCut : </b>", [&] { return encode(item().shortCut()); });
    w.line("</tr>");
    w("</table>");
    w.line("</td>");
    w.line("</tr>");

    w.accessList(myItem ? myItem->acl() : Ref<ACL>());

    auto link = [&]() -> const Link& { return required(item().link()); };
    w("<tr><td align=left colspan=2 width='100%'>");
    w.line("<table border=0 cellspacing=1 width='550'>");
    w.line("<tr>");
    w("<td align=left colspan=2 width='100%'>");
    w("<b><font face=arial size=2>Link : </font></b>");
    w.line("</td></tr>");
    w.link(kHrefLabel, kFont, [&] { return encode(link().href()); });
    w.link(kTargetLabel, kFont, [&] { return encode(link().target()); });
    w.link(kTextLabel, kRedFont, [&] { return encode(link().text()); });
    w("</table>");
    w.line("</td></tr>");

    // Shown unless the back link's text is blank; a back link that cannot
    // be read shows the row with its values left out.
    Ref<Link> backLink = myItem ? myItem->backLink() : Ref<Link>();
    if (!backLink || backLink->text().find_first_not_of(' ') != std::string::npos) {
        auto back = [&]() -> const Link& { return required(backLink); };
        w("<tr><td align=left colspan=2 width='100%'>");
        w.line("<table border=0 cellspacing=1 width='550'>");
        w.line("<tr>");
        w("<td colspan=2 align=left width='100%'>");
        w("<b><font face=arial size=2>BackLink : </font><b><br>");
        w.line("</td></tr>");
        w.link(kHrefLabel, kFont, [&] { return encode(back().href()); });
        w.link(kTargetLabel, kFont, [&] { return encode(back().target()); });
        w.link(kTextLabel, kFont, [&] { return encode(back().text()); });
        w("</table>");
        w.line("</td></tr>");
    }

    w.line("</table>");
}

}  // namespace qv
