<%@ Language=JavaScript %><%
// The visitor's view of the Main tree (nav.View(); "branch=1" keeps only
// the current item's branch), changed as the query's "op" says, written
// one item a line and then drawn by a table of contents.
Response.ContentType = "text/plain";
var db = Server.CreateObject("Quorvel.TreeDb");
db.OpenDb();
var nav = Server.CreateObject("Quorvel.Navigator");
nav.Registry = db;
nav.Tree = db("Main");
var view = nav.View(0, -1, String(Request.QueryString("branch")) == "1");
var op = String(Request.QueryString("op"));
if (op == "text") view.Items(2).Link.Text = "Changed";
if (op == "remove") view.Items.Remove(2);
var items = view.Items, lines = [];
for (var i = 1; i <= items.Count; i++) lines.push(items(i).Level + ";" + items(i).Link.Text);
Response.Write(lines.join("\n") + "\n--\n");
var toc = Server.CreateObject("Quorvel.Fenwix")("TOC");
toc.Tree = view;
toc.BuildScript();
%>
