<%@ Language=JavaScript %><%
// Opens the driver that starts a child process (its path in ?driver=),
// then answers, or with ?stuck=1 runs one built-in call past any deadline.
var c = Server.CreateObject("ADODB.Connection");
try { c.Open("Driver=" + Request.QueryString("driver") + ";"); } catch (e) {}
if (String(Request.QueryString("stuck")) == "1") new Array(4000000000).join("");
Response.Write("started");
%>
