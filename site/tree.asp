<%@ Language=JavaScript %><!-- #include file="lib/common.inc" --><!-- #include file="lib/look.inc" --><%
// One tree of the registry, for the users whom its access list admits:
// drawn as a table of contents and listed as plain links.
var db = openRegistry();
var tree = requestedTree(db);
if (!maySee(db, tree)) refuse("the tree " + tree.Name);
// Legacy editor files number an item's parent as its record plus one, not
// as the parent's ID, so the table of contents cannot place their items:
// those trees are shown as links only.
var drawToc = tree.DataSource != "QVE";
var fw = Server.CreateObject("Quorvel.Fenwix");
var toc = fw("TOC");
toc.Tree = tree;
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
<HTML>
<HEAD>
<META CHARSET="utf-8">
<META NAME="viewport" CONTENT="width=device-width, initial-scale=1">
<TITLE><%= encode(tree.Name) %> - Quorvel demo</TITLE>
<LINK REL="stylesheet" HREF="/site.css">
<% if (drawToc) toc.BuildStyle(); %>
</HEAD>
<BODY>
<% if (drawToc) toc.InsertJS(); %>
<H1>Tree <%= encode(tree.Name) %></H1>
<P><%= encode(tree.Description) %> (<%= encode(tree.DataSource) %>, <%= tree.Items.Count %> items)</P>
<% if (drawToc) { toc.BuildScript(); %>
<DIV ID="toc"><SCRIPT>myToc1.display (myToc1_node1,1)</SCRIPT>
</DIV>
<% } %>
<H2>Links</H2>
<UL ID="links"><%= list(tree.RootItem) %></UL>
<P><A HREF="/">Home</A> | <A HREF="/trees.asp">All trees</A></P>
</BODY>
</HTML>
