<% var t = Server.CreateObject("Quorvel.Tree"); t.DataSource = "NONE";
try { t.Items(5); } catch (e) { Response.Write(e.number + "|" + e.source + "|" + (e.message === e.description)); }
var u = Server.CreateObject("Quorvel.Tree");
try { u.Items.Count; } catch (e) {
    Response.Write("|" + e.number + "|" + e.source + "|" + e.description + "|" + (e instanceof Error));
} %>