<%@ Language=JavaScript %><%
// One built-in call that runs for seconds: the engine cannot stop it between
// instructions, so only the deadline outside the worker does.
var s = new Array(60000000).join("x");
Response.Write(s.length);
%>
