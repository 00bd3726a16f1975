<%@ Language=JavaScript %><!-- #include file="lib/common.inc" --><%
// Every tree of the registry, with what the current user may do with it.
var db = openRegistry();
var admin = mayAdminister(db);
%><!DOCTYPE html>
<HTML>
<HEAD><META CHARSET="utf-8"><META NAME="viewport" CONTENT="width=device-width, initial-scale=1"><TITLE>Trees - Quorvel demo</TITLE><LINK REL="stylesheet" HREF="/site.css"></HEAD>
<BODY>
<H1>Trees</H1>
<P><%= currentUser() == "" ? "You are not logged in. <A HREF=\"/login.asp\">Log in</A>" : "Logged in as " + encode(currentUser()) + (admin ? " (administrator)" : "") %></P>
<TABLE ID="trees">
<TR><TH>Tree</TH><TH>Store</TH><TH>Description</TH><TH>You may</TH></TR>
<% for (var i = 1; i <= db.Trees.Count; i++) {
       var tree = db(i);
       var name = Server.URLEncode(tree.Name); %>
<TR><TD><A HREF="/tree.asp?name=<%= name %>"><%= encode(tree.Name) %></A></TD><TD><%= encode(tree.DataSource) %></TD>
<TD><%= encode(tree.Description) %></TD>
<TD><%= maySee(db, tree) ? "see" : "not see" %><% if (admin) { %>, <A HREF="/edit.asp?name=<%= name %>">edit</A>, <A HREF="/debug.asp?name=<%= name %>">debug</A><% } %></TD></TR>
<% } %>
</TABLE>
<P><A HREF="/">Home</A></P>
</BODY>
</HTML>
