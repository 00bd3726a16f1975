<%@ Language=JavaScript %><%
// A body of ?mib= MiB of "x", written a MiB at a time.
var mib = Number(Request.QueryString("mib")), block = "x";
while (block.length < 1048576) block += block;
block = block.substring(0, 1048576);
Response.ContentType = "text/plain";
for (var i = 0; i < mib; i++) Response.Write(block);
%>