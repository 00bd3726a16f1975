<%@ Language=JavaScript %><%
// Writes back what the page sees of the request, with a status, a content
// type and a header of its own.
Response.ContentType = "text/plain";
Response.Status = "201 Created";
Response.AddHeader("X-Echo", "yes");
var names = ["REQUEST_METHOD", "SCRIPT_NAME", "PATH_TRANSLATED", "QUERY_STRING", "LOGON_USER", "REMOTE_USER",
             "HTTP_HOST", "HTTP_X_CUSTOM", "HTTP_AUTHORIZATION", "CONTENT_TYPE"];
for (var i = 0; i < names.length; i++) Response.Write(names[i] + "=" + Request.ServerVariables(names[i]) + "\n");
Response.Write("q=" + Request.QueryString("q") + "\nf=" + Request.Form("f") + "\nbody=" + Request.Body + "\n");
%>
