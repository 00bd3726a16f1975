start<%
var n = 0;
for (;;) { n++; } %>