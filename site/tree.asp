<%@ Language=JavaScript %><!-- #include file="lib/common.inc" --><!-- #include file="lib/look.inc" --><!-- #include file="lib/navigation.inc" --><%
// One tree of the registry, for the users whom its access list admits:
// drawn as a table of contents and listed as plain links.
var db = openRegistry();
var tree = requestedTree(db);
if (!maySee(db, tree)) refuse("the tree " + tree.Name);
var site = siteNavigator(db);
// The tree as this visitor may see it: items that their groups do not admit
// are left out, with their branches.
var shown = siteNavigator(db, tree).View();
// Legacy editor files number an item's parent as its record plus one, not
// as the parent's ID, so the table of contents cannot place their items:
// those trees are shown as links only.
var drawToc = tree.DataSource != "QVE";
var fw = Server.CreateObject("Quorvel.Fenwix");
var menu = siteMenu(fw, site.View());
var toc = fw("TOC");
toc.Tree = shown;
lookOfToc(toc);

function list(item) {
    var out = "";
    for (; item; item = item.HasSibling ? item.Sibling : null) {
        var link = item.Link;
        var text = encode(link.Text);
        out += "<LI>" + linkTo(link.Href, text);
        if (item.HasChild) out += "\n<UL>" + list(item.Child) + "</UL>";
        out += "</LI>\n";
    }
    return out;
}
%><!DOCTYPE html>
<HTML LANG="en">
<HEAD>
<META CHARSET="utf-8">
<META NAME="viewport" CONTENT="width=device-width, initial-scale=1">
<TITLE><%= encode(tree.Name) %> - Quorvel demo</TITLE>
<LINK REL="stylesheet" HREF="/site.css">
<% writeNavigationHead(site); %>
<% menu.BuildStyle(); if (drawToc) toc.BuildStyle(); %>
</HEAD>
<BODY>
<% writeSiteHeader(site, menu); if (drawToc) toc.InsertJS(); %>
<MAIN>
<H1>Tree <%= encode(tree.Name) %></H1>
<P><%= encode(tree.Description) %> (<%= encode(tree.DataSource) %>, <%= shown.Items.Count %> items)<% if (isReadOnly(tree)) { %> <SPAN CLASS="badge">read only</SPAN><% } %></P>
<% if (drawToc) { toc.BuildScript(); writeTocIcons(toc); %>
<DIV ID="toc"><SCRIPT>myToc1.display (myToc1_node1,1)</SCRIPT>
</DIV>
<% } %>
<H2>Links</H2>
<UL ID="links"><%= list(shown.RootItem) %></UL>
</MAIN>
</BODY>
</HTML>
