<%@ Language=JavaScript %><%
var tree = Server.CreateObject("Quorvel.Tree");
tree.PhysicalPath = Server.MapPath(Request.QueryString("file"));
if (Request.ServerVariables("REQUEST_METHOD") == "POST") {
    tree.Name = "edit";
    var text = ByRef(Request.Body);
    Response.Write(tree.loadItemsFromString(text) + "|" + tree.Items.Count + "|");
    tree.SaveItems();
    Response.Write(tree.PhysicalPath == Server.MapPath(Request.QueryString("file")));
} else {
    tree.saveItemsToHTTP();
}
%>