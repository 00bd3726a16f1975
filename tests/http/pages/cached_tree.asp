<%@ Language=JavaScript %><%
// Loads a tree of the registry ("tree", default Main), changes it as the
// query's "op" says, and writes every item as the tree then holds it, one
// line each. "hold"
// keeps the worker busy for that many milliseconds after the load, so that
// requests sent together reach different workers.
Response.ContentType = "text/plain";
function registryTree(name) {
    var db = Server.CreateObject("Quorvel.TreeDb");
    db.OpenDb();
    return db(name);
}
function show(tree) {
    var items = tree.Items, lines = [];
    for (var i = 1; i <= items.Count; i++) {
        var item = items(i);
        lines.push(item.Level + ";" + item.Link.Text + ";" + item.Link.Href + ";" + item.ShortCut + ";" +
                   item.Attributes.Count + ";" + item.ACL.Count + ";" + item.HasChild);
    }
    return lines.join("\n") + "\n";
}
var tree = registryTree(String(Request.QueryString("tree")) || "Main");
var second = tree.Items(2);
var op = String(Request.QueryString("op"));
var hold = Number(Request.QueryString("hold")) || 0;
for (var until = new Date().getTime() + hold; new Date().getTime() < until;) {}
if (op == "text") second.Link.Text = "Changed";
if (op == "href") second.Link.Href = "/changed.html";
if (op == "link") { var link = Server.CreateObject("Quorvel.Link"); link.Text = "New link"; second.Link = link; }
if (op == "shortcut") second.ShortCut = "changed";
if (op == "add") { var added = Server.CreateObject("Quorvel.Item"); added.Link.Text = "Added"; tree.Items.Add(added); }
if (op == "delete") tree.Items.Remove(2);
if (op == "attribute") second.Attributes.Add("value", "name");
if (op == "acl") second.ACL.Add("Someone", "", 0, 0);
if (op == "child") second.AddChild().Link.Text = "Child";
if (op == "root") tree.RootItem.Link.Text = "Changed root";
if (op == "save") { second.Link.Text = String(Request.QueryString("text")); tree.SaveItems(); }
if (op == "two") {
    // A second tree of the same store in the same page is its own.
    var other = registryTree("Main");
    second.Link.Text = "Changed";
    Response.Write(show(other) + "--\n");
}
Response.Write(show(tree));
%>
