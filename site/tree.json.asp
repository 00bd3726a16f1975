<%@ Language=JavaScript %><!-- #include file="lib/common.inc" --><!-- #include file="lib/navigation.inc" --><%
// One tree of the registry as JSON, as this visitor may see it: the tree
// page's access rules (401 asks anonymous visitors to log in, 403 refuses
// the others), then only the items that the visitor's groups admit.
var db = openRegistry();
var tree = requestedTree(db);
if (!maySee(db, tree)) refuse("the tree " + tree.Name);
Response.ContentType = "application/json; charset=utf-8";
siteNavigator(db, tree).WriteJson();
%>