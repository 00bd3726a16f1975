<%@ Language=JavaScript %><%
// One built-in call that runs for a minute without allocating: the engine
// cannot stop it between instructions, so only the deadline outside the
// worker does.
new Array(4000000000).join("");
Response.Write("done");
%>
