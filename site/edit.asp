<%@ Language=JavaScript %><!-- #include file="lib/common.inc" --><%
// The tree editor, for administrators. GET with download=1 sends the tree
// as text; GET shows the text in a form; POST (form field "text", or a
// text/plain body) loads the edited text into a fresh tree of the registry
// and saves it to the tree's store.
var db = openRegistry();
var tree = requestedTree(db);
if (!mayAdminister(db)) refuse("the editor of " + tree.Name);
var name = tree.Name;
var readOnly = tree.DataSource == "QVE";

if (Request.ServerVariables("REQUEST_METHOD") == "POST") {
    if (readOnly) answer("409 Conflict", "Read only", "The tree " + encode(name) + " is a legacy editor file and cannot be saved.");
    var text = String(Request.Form("text"));
    if (text == "" && String(Request.ServerVariables("CONTENT_TYPE")).indexOf("text/plain") == 0) text = String(Request.Body);
    // A browser's form may end the text with a line break; the store's lines
    // need none after the last.
    text = text.replace(/(\r?\n)+$/, "");
    try {
        tree.loadItemsFromString(ByRef(text));
        tree.SaveItems();
    } catch (e) {
        answer("400 Bad Request", "Not saved", "The text could not be saved: " + encode(e.description || e.message));
    }
    answer("200 OK", "Saved", "The tree " + encode(name) + " now holds " + tree.Items.Count +
           " items. <A HREF=\"/edit.asp?name=" + Server.URLEncode(name) + "\">Edit again</A> | <A HREF=\"/tree.asp?name=" +
           Server.URLEncode(name) + "\">Show the tree</A>");
}

if (Request.QueryString("download") == "1") {
    Response.ContentType = "text/plain";
    Response.AddHeader("Content-Disposition", "attachment; filename=\"" + name.replace(/[^A-Za-z0-9_.-]/g, "_") + ".txt\"");
    tree.saveItemsToHTTP();
    Response.End();
}
var download = "/edit.asp?name=" + Server.URLEncode(name) + "&download=1";
%><!DOCTYPE html>
<HTML>
<HEAD><META CHARSET="utf-8"><META NAME="viewport" CONTENT="width=device-width, initial-scale=1"><TITLE>Edit <%= encode(name) %> - Quorvel demo</TITLE><LINK REL="stylesheet" HREF="/site.css"></HEAD>
<BODY>
<H1>Edit <%= encode(name) %></H1>
<P>One item per line: level;text;link;target;icon;shortcut;date;folder;access list.
<A ID="download" HREF="<%= encode(download) %>">Download the text</A></P>
<FORM METHOD="POST" ACTION="/edit.asp?name=<%= Server.URLEncode(name) %>">
<TEXTAREA ID="text" NAME="text" ROWS="24" COLS="100"<%= readOnly ? " READONLY" : "" %>></TEXTAREA><BR>
<% if (!readOnly) { %><BUTTON ID="save" TYPE="submit">Save</BUTTON><% } else { %><P>This tree is read only.</P><% } %>
</FORM>
<SCRIPT>
// Fills the form with the tree's text as the server sends it.
fetch(<%= "\"" + download.replace(/"/g, "\\\"") + "\"" %>, {credentials: "same-origin"})
    .then(function (r) { return r.text(); })
    .then(function (t) { document.getElementById("text").value = t; document.body.setAttribute("data-loaded", "1"); });
</SCRIPT>
<P><A HREF="/">Home</A> | <A HREF="/trees.asp">All trees</A></P>
</BODY>
</HTML>
