<%@ Language=JavaScript %><!-- #include file="lib/common.inc" --><!-- #include file="lib/look.inc" --><!-- #include file="lib/navigation.inc" --><%
// The debug page of a tree (its settings and every item), for
// administrators: the tree's own debug report, written as it is, inside the
// site's page. site.css fits its fixed-width tables to a phone's width and
// lets what is still too wide scroll inside the report's box.
var db = openRegistry();
var tree = requestedTree(db);
if (!mayAdminister(db)) refuse("the debug page of " + tree.Name);
var nav = siteNavigator(db);
var menu = siteMenu(Server.CreateObject("Quorvel.Fenwix"), nav.View());
%><!DOCTYPE html>
<HTML LANG="en">
<HEAD><META CHARSET="utf-8"><META NAME="viewport" CONTENT="width=device-width, initial-scale=1"><TITLE>Debug page of <%= encode(tree.Name) %> - Quorvel demo</TITLE><LINK REL="stylesheet" HREF="/site.css">
<% writeNavigationHead(nav); menu.BuildStyle(); %></HEAD>
<BODY>
<% writeSiteHeader(nav, menu); %>
<MAIN>
<H1>Debug page of <%= encode(tree.Name) %></H1>
<P>The tree's settings, then every item with its level, numbers, link and access list, as the tree reports them.
<A HREF="/tree.asp?name=<%= Server.URLEncode(tree.Name) %>">The tree itself</A></P>
<DIV CLASS="debug-report" TABINDEX="0" ROLE="region" ARIA-LABEL="Debug report of <%= encode(tree.Name) %>">
<% tree.ShowDebugInfo(); %>
</DIV>
</MAIN>
</BODY>
</HTML>
