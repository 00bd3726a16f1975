<%@ Language=JavaScript %><% for (;;) {} %>
