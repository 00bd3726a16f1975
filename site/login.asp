<%@ Language=JavaScript %><!-- #include file="lib/common.inc" --><%
// Asks the browser for a login, then goes back to the list of trees.
if (currentUser() == "") refuse("this site as a user");
Response.Status = "303 See Other";
Response.AddHeader("Location", "/trees.asp");
%>
