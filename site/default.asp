<%@ Language=JavaScript %><!-- #include file="lib/look.inc" --><%
// The home page: the Main tree of the registry drawn three ways, as a table
// of contents, a popup menu and a ticker. The three renderers share one
// tree object, so the tree is loaded once per request.
var db = Server.CreateObject("Quorvel.TreeDb");
db.OpenDb();
var tree = db("Main");
var fw = Server.CreateObject("Quorvel.Fenwix");
var toc = fw("TOC");
var menu = fw("POPUPMENU");
var ticker = fw("TICKER");
toc.Tree = tree;
menu.Tree = tree;
ticker.Tree = tree;
ticker.$let("", "WIDTH", 560);
lookOfToc(toc);
lookOfMenu(menu);
lookOfTicker(ticker);
%><!DOCTYPE html>
<HTML>
<HEAD>
<META CHARSET="utf-8">
<META NAME="viewport" CONTENT="width=device-width, initial-scale=1">
<TITLE>Quorvel demo</TITLE>
<LINK REL="stylesheet" HREF="/site.css">
<% toc.BuildStyle(); menu.BuildStyle(); ticker.BuildStyle(); %>
</HEAD>
<BODY>
<% menu.InsertJS(); ticker.InsertJS(); toc.InsertJS(); %>
<H1>Quorvel demo</H1>
<P CLASS="bar"><A ID="opener" HREF="#" onMouseOver="startIt(); popUp(elMenu1,event)" onMouseOut="startIt(); popUp(elMenu1,event)">Site menu</A>
| <A HREF="/trees.asp">All trees</A> | <A HREF="/edit.asp?name=Main">Edit the menu</A> | <A HREF="/debug.asp?name=Main">Debug page</A></P>
<% menu.BuildMenu(); %>
<H2>Ticker</H2>
<DIV ID="ticker"><% ticker.BuildMenu(); %></DIV>
<H2>Table of contents</H2>
<% toc.BuildScript(); %>
<DIV ID="toc"><SCRIPT>myToc1.display (myToc1_node1,1)</SCRIPT>
</DIV>
<P><A ID="expand" HREF="javascript:myToc1.expandAll();void(0);">Expand all</A> | <A ID="collapse" HREF="javascript:myToc1.collapseAll();void(0);">Collapse all</A></P>
</BODY>
</HTML>
