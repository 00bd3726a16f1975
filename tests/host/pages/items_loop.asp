start<%
var t = Server.CreateObject("Quorvel.Tree"), text = new Array(1000000).join("x"); t.DataSource = "NONE";
for (;;) { var item = Server.CreateObject("Quorvel.Item"); item.Link.Text = text; t.Items.Add(item); } %>