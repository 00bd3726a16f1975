<%@ Language=JavaScript %><!-- #include file="lib/common.inc" --><!-- #include file="lib/look.inc" --><!-- #include file="lib/navigation.inc" --><%
// The home page: the Main tree of the registry drawn three ways, as the
// header's site menu (a popup menu), a ticker and a table of contents. The
// three renderers share one view of the tree that holds only the items this
// visitor may see, so the tree is loaded and filtered once per request.
var db = openRegistry();
var nav = siteNavigator(db);
var tree = nav.View();
var admin = isAdministrator(db);
var fw = Server.CreateObject("Quorvel.Fenwix");
var toc = fw("TOC");
var menu = siteMenu(fw, tree);
var ticker = fw("TICKER");
toc.Tree = tree;
ticker.Tree = tree;
ticker.$let("", "WIDTH", 560);
lookOfToc(toc);
lookOfTicker(ticker);
%><!DOCTYPE html>
<HTML LANG="en">
<HEAD>
<META CHARSET="utf-8">
<META NAME="viewport" CONTENT="width=device-width, initial-scale=1">
<TITLE>Quorvel demo</TITLE>
<LINK REL="stylesheet" HREF="/site.css">
<% writeNavigationHead(nav); %>
<% toc.BuildStyle(); menu.BuildStyle(); ticker.BuildStyle(); %>
</HEAD>
<BODY>
<% writeSiteHeader(nav, menu); ticker.InsertJS(); toc.InsertJS(); %>
<MAIN>
<H1>Navigation for each visitor</H1>
<P CLASS="lead">This page draws the site's Main tree three ways: as the <B>Site menu</B> above, as a ticker and as a
table of contents. Each visitor sees only the items that their groups may see; log in as alice or admin to see more.</P>
<% if (admin) { %><P CLASS="bar" ARIA-LABEL="Administration"><A HREF="/edit.asp?name=Main">Edit the menu</A> <A HREF="/debug.asp?name=Main">Debug page</A></P>
<% } %><H2>Ticker</H2>
<DIV ID="ticker"><% ticker.BuildMenu(); %></DIV>
<H2>Table of contents</H2>
<% toc.BuildScript(); writeTocIcons(toc); %>
<DIV ID="toc"><SCRIPT>myToc1.display (myToc1_node1,1)</SCRIPT>
</DIV>
<P><A ID="expand" HREF="javascript:myToc1.expandAll();void(0);">Expand all</A> | <A ID="collapse" HREF="javascript:myToc1.collapseAll();void(0);">Collapse all</A></P>
</MAIN>
</BODY>
</HTML>
