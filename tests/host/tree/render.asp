<%@ Language=JavaScript %><%
// Draws the tree menu.txt as `quorvel tree render` does: the renderer of
// the query's kind with its own tree, one setting, then its methods.
var kind = String(Request.QueryString("kind"));
var r = Server.CreateObject("Quorvel.Fenwix")(kind);
var t = r.Tree;
t.DataSource = "TEXT";
t.Name = "menu";
t.PhysicalPath = Server.MapPath("menu.txt");
r.$let("Properties", String(Request.QueryString("key")), String(Request.QueryString("value")));
r.BuildStyle();
r.InsertJS();
if (kind == "TOC") r.BuildScript();
r.BuildMenu();
%>