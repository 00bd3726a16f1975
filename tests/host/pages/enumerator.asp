<% var t = Server.CreateObject("Quorvel.Tree"); t.DataSource = "NONE";
t.ACL.Add("alice", "D", 0, 1); t.ACL.Add("bob", "D", 0, 1); t.ACL.Add("carol", "D", 0, 1);
for (var e = new Enumerator(t.ACL); !e.atEnd(); e.moveNext()) Response.Write(e.item().Trustee + ";");
try { new Enumerator(t.Items); } catch (x) { Response.Write("|" + x.number + " " + x.source); }
e.moveFirst(); %>|<%= e.item().Trustee %>