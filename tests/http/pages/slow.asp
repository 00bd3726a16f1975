<%@ Language=JavaScript %><%
// Busy for the milliseconds that ?ms= asks for, then says so: a request
// that is still in flight while a test signals the server.
var until = new Date().getTime() + Number(Request.QueryString("ms"));
while (new Date().getTime() < until) {}
Response.ContentType = "text/plain";
Response.Write("done " + Request.ServerVariables("LOGON_USER"));
%>
