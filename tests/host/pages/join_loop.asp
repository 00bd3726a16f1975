start<%
for (;;) new Array(1000000).join("x"); %>