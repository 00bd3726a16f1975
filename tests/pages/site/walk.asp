<%@ Language=JavaScript %><%
var tree = Server.CreateObject("Quorvel.Tree");
tree.PhysicalPath = Server.MapPath("/menus/main.txt");
tree.LoadItems(2);
var root = tree.RootItem;
Response.Write(root.Link.Text + "|" + root.ID + "|" + root.ParentID + "|" + root.Parent.ID + "|" + tree.Items.Count);
var shortcut = Server.CreateObject("Quorvel.Tree");
shortcut.PhysicalPath = tree.PhysicalPath;
shortcut.LoadItemsFromShortCut("contact");
Response.Write("|" + shortcut.RootItem.Link.Text + "|" + shortcut.RootItem.ID);
%>