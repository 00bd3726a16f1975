written before
<% var t = Server.CreateObject("Quorvel.Tree");
var n = t.Items.Count; %>
after