start<%
var t = Server.CreateObject("Quorvel.Tree"); t.PhysicalPath = String(Request.QueryString("file"));
t.LoadItems(); %>