<%@ Language=JavaScript %><!-- #include file="lib/common.inc" --><%
// The debug page of a tree (its settings and every item), for administrators.
var db = openRegistry();
var tree = requestedTree(db);
if (!mayAdminister(db)) refuse("the debug page of " + tree.Name);
tree.ShowDebugInfo();
%>
