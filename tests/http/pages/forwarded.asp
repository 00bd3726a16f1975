<%@ Language=JavaScript %><%
// Writes back who the server says the client is and how it was reached.
Response.ContentType = "text/plain";
var names = ["REMOTE_ADDR", "HTTPS", "SERVER_NAME", "SERVER_PORT", "HTTP_HOST", "HTTP_X_FORWARDED_FOR"];
for (var i = 0; i < names.length; i++) Response.Write(names[i] + "=" + Request.ServerVariables(names[i]) + "\n");
%>