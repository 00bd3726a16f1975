start<%
var a = []; for (;;) a.push("text " + a.length); %>