<%@ Language=JavaScript %><%
// Fails after writing: with a JavaScript error whose text holds markup and a
// connection string, or with the data layer's error for a driver that
// cannot be loaded.
Response.Write("written before the failure");
if (Request.QueryString("kind") == "odbc") {
    var c = Server.CreateObject("ADODB.Connection");
    c.Open("Driver=/no/such/driver.so;Uid=web;Pwd=hunter2;Database=x");
}
throw new Error("<b>broken</b> & \"quoted\" at Driver=x;PWD=hunter2;Database=y");
%>
