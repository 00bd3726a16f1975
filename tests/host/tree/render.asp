<%@ Language=JavaScript %><%
// Draws a tree as `quorvel tree render` does: the renderer of the query's
// kind, given the registry tree named by "tree" of the file "ini", or with
// its own tree of menu.txt; one setting; then its methods.
var kind = String(Request.QueryString("kind"));
var r = Server.CreateObject("Quorvel.Fenwix")(kind);
if (Request.QueryString("ini") != "") {
    var db = Server.CreateObject("Quorvel.TreeDb");
    db.OpenDb(String(Request.QueryString("ini")));
    r.Tree = db(String(Request.QueryString("tree")));
} else {
    var t = r.Tree;
    t.DataSource = "TEXT";
    t.Name = "menu";
    t.PhysicalPath = Server.MapPath("menu.txt");
}
r.$let("Properties", String(Request.QueryString("key")), String(Request.QueryString("value")));
r.BuildStyle();
r.InsertJS();
if (kind == "TOC") r.BuildScript();
r.BuildMenu();
%>