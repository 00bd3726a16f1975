<%@ Language=JavaScript %><%
var db = Server.CreateObject("Quorvel.TreeDb");
db.OpenDb();
var user = Request.QueryString("user");
var cell = ByRef(user);
Response.Write(db.Trees.Count + "|" + db.Domain + "|admin:" + db.CheckAdminAccess(cell) + "|" + cell.value);
for (var i = 1; i <= db.Trees.Count; i++) {
    var tree = db(i);
    var name = ByRef(user);
    if (db.CheckTreeAccess(tree, name)) {
        Response.Write("|" + tree.Name + ":" + tree.RootItem.Link.Text + ">" + tree.RootItem.Child.Link.Text);
    } else {
        Response.Write("|" + tree.Name + ":denied");
    }
}
%>