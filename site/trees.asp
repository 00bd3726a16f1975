<%@ Language=JavaScript %><!-- #include file="lib/common.inc" --><!-- #include file="lib/look.inc" --><!-- #include file="lib/navigation.inc" --><%
// Every tree of the registry, with what the current user may do with it:
// links only to the pages that this user may open, and read-only trees
// marked as such (they have no editor).
var db = openRegistry();
var admin = mayAdminister(db);
var nav = siteNavigator(db);
var menu = siteMenu(Server.CreateObject("Quorvel.Fenwix"), nav.View());

// What the user may do with `tree`, as a sentence with its links.
function allowed(tree, name) {
    if (!maySee(db, tree)) {
        return currentUser() == "" ? "<A HREF=\"/login.asp\">Log in</A> to see it, if your groups may." : "You may not see it.";
    }
    if (!admin) return "You may see it.";
    var debug = "<A HREF=\"/debug.asp?name=" + name + "\">its debug page</A>";
    if (isReadOnly(tree)) return "You may see it and " + debug + "; it is read only.";
    return "You may see it, <A HREF=\"/edit.asp?name=" + name + "\">edit it</A> and see " + debug + ".";
}
%><!DOCTYPE html>
<HTML LANG="en">
<HEAD><META CHARSET="utf-8"><META NAME="viewport" CONTENT="width=device-width, initial-scale=1"><TITLE>Trees - Quorvel demo</TITLE><LINK REL="stylesheet" HREF="/site.css">
<% writeNavigationHead(nav); menu.BuildStyle(); %></HEAD>
<BODY>
<% writeSiteHeader(nav, menu); %>
<MAIN>
<H1>Trees</H1>
<P><%= currentUser() == "" ? "You are not logged in. <A HREF=\"/login.asp\">Log in</A>" : "Logged in as " + encode(currentUser()) + (admin ? " (administrator)" : "") %></P>
<DIV CLASS="table-scroll">
<TABLE ID="trees">
<TR><TH>Tree</TH><TH>Store</TH><TH>Description</TH><TH>What you may do</TH></TR>
<% for (var i = 1; i <= db.Trees.Count; i++) {
       var tree = db(i);
       var name = Server.URLEncode(tree.Name);
       var shown = maySee(db, tree); %>
<TR<%= isReadOnly(tree) ? " CLASS=\"read-only\"" : "" %>><TD><%= shown ? "<A HREF=\"/tree.asp?name=" + name + "\">" + encode(tree.Name) + "</A>" : encode(tree.Name) %></TD>
<TD><%= encode(tree.DataSource) %><% if (isReadOnly(tree)) { %> <SPAN CLASS="badge">read only</SPAN><% } %></TD>
<TD><%= encode(tree.Description) %></TD>
<TD><%= allowed(tree, name) %></TD></TR>
<% } %>
</TABLE>
</DIV>
</MAIN>
</BODY>
</HTML>
