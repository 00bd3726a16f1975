<%@ Language=JavaScript %><%
// A body of exactly ?bytes= bytes: numbered lines of eight bytes each
// ("0000000\n", "0000001\n", ...), the last one cut short, so a byte out of
// place shows where.
var bytes = Number(Request.QueryString("bytes")), lines = [];
for (var i = 0; i * 8 < bytes; i++) lines.push(("000000" + i).slice(-7) + "\n");
Response.ContentType = "text/plain";
Response.Write(lines.join("").substring(0, bytes));
%>