<% var t = Server.CreateObject("Quorvel.Tree"); t.DataSource = "NONE";
var names = ["first", "second"];
for (var i = 0; i < names.length; ++i) {
    var it = Server.CreateObject("Quorvel.Item"); it.Link.Text = names[i]; t.Items.Add(it);
}
var a = Server.CreateObject("Quorvel.Attributes"); a.Add(5, "Five");
%><%= t.Items(2).Link.Text %>|<%= t(1).Link.Text %>|<%= t.Items.Item(1).Link.Text %>|<%= t.Items.Count %>|<%= a("FIVE") %>|<%= a(1).Value %>|<%= t.Version %>