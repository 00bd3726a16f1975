start<%
var s = new Array(1000000).join("x"); for (;;) Response.Write(s); %>