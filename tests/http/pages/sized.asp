<%@ Language=JavaScript %><%
// A body of exactly ?bytes= bytes: numbered lines of eight bytes each
// ("0000000\n", "0000001\n", ...), the last one cut short, so a byte out of
// place shows where. With &cleared=M, M bytes are written and cleared
// first; with &pieces=1 the body is written a line at a time.
var bytes = Number(Request.QueryString("bytes")), lines = [];
var cleared = Number(Request.QueryString("cleared") || 0);
for (var i = 0; i * 8 < bytes; i++) lines.push(("000000" + i).slice(-7) + "\n");
Response.ContentType = "text/plain";
if (cleared > 0) {
  var junk = "x";
  while (junk.length < cleared) junk += junk;
  Response.Write(junk.substring(0, cleared));
  Response.Clear();
}
if (String(Request.QueryString("pieces")) == "1") {
  var last = lines.length - 1;
  for (var j = 0; j < last; j++) Response.Write(lines[j]);
  if (last >= 0) Response.Write(lines[last].substring(0, bytes - 8 * last));
} else {
  Response.Write(lines.join("").substring(0, bytes));
}
%>