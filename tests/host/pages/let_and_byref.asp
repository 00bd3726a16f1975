<% var it = Server.CreateObject("Quorvel.Item"); it.$let("ID", 7); it.Child = null;
var link = Server.CreateObject("Quorvel.Link"); link.Text = "ok"; it.$set("Link", link);
var t = Server.CreateObject("Quorvel.Tree"); t.DataSource = "NONE";
t.ACL.Add("alice", "D", 0, 1); t.ACL.Add("bob", "D", 0, 1);
var e = t.ACL.NewEnum; var cell = ByRef(); var got = e.Next(cell); var second = ByRef(); e.Next(second);
%><%= it.ID %>|<%= it.IsChildLoaded %>|<%= it.Link.Text %>|<%= it.Child === null %>|<%= cell.value.Trustee %>:<%= got %>|<%= second.value.Trustee %>|<%= e.Next(ByRef()) === false %>