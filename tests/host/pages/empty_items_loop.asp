<%@ Language=JavaScript %><%
// Empty items, added without end: each costs little, so the limit is met
// deep inside the objects' own bookkeeping.
var t = Server.CreateObject("Quorvel.Tree"); t.DataSource = "NONE";
for (;;) { t.Items.Add(Server.CreateObject("Quorvel.Item")); }
%>
