<%@ Language=JavaScript %><!-- #include file="lib/common.inc" --><!-- #include file="lib/look.inc" --><!-- #include file="lib/navigation.inc" --><!-- #include file="lib/editor.inc" --><%
// The tree editor, for administrators.
//   GET                the editor (js/QvTreeEditor.js draws the tree).
//   GET download=1     the tree as text, with its stored version as ETag
//                      (If-None-Match with that version: 304).
//   POST               saves an edited text (text/plain body, or the form
//                      field "text") through loadItemsFromString and the
//                      guard's checked Save, only when If-Match names the
//                      version that is stored now ("*": overwrite whatever
//                      is stored); the store compares and writes in one
//                      step. 428 without If-Match; 409 with the stored text
//                      and its ETag when the tree changed meanwhile; 400
//                      with one line per error of the text (the rules of
//                      `quorvel tree check`); 200 with the check's warnings.
//                      Nothing is written unless the answer is 200.
var db = openRegistry();
var tree = requestedTree(db);
if (!mayAdminister(db)) refuse("the editor of " + tree.Name);
var name = tree.Name;
var readOnly = tree.DataSource == "QVE";
var guard = Server.CreateObject("Quorvel.TreeGuard");

if (Request.ServerVariables("REQUEST_METHOD") == "POST") {
    if (readOnly) reply("409 Conflict", "The tree " + name + " is a legacy editor file and cannot be saved.\n");
    var text = String(Request.Form("text"));
    if (text == "" && String(Request.ServerVariables("CONTENT_TYPE")).indexOf("text/plain") == 0) text = String(Request.Body);
    // A browser's form may end the text with a line break; the store's lines
    // need none after the last.
    text = text.replace(/(\r?\n)+$/, "");
    var ifMatch = String(Request.ServerVariables("HTTP_IF_MATCH"));
    if (ifMatch == "")
        reply("428 Precondition Required", "The save names no version of the tree. Send the ETag of the text you edited " +
              "in If-Match, or If-Match: * to overwrite whatever is stored.\n");
    var expected = expectedVersion(ifMatch, tree);
    var problems = guard.CheckText(tree, text);
    if (problems != "") reply("400 Bad Request", "The text was not saved; the stored tree is unchanged.\n" + problems);
    var warnings = guard.TextWarnings(tree, text);
    var saved;
    try {
        tree.loadItemsFromString(ByRef(text));
        // Compares the stored version and writes in one step of the store.
        saved = guard.Save(tree, expected);
    } catch (e) {
        if (e.number == SAVE_CONFLICT) replyConflict();
        // The error's description names server paths: the user gets the
        // tree's name and the error's number only.
        reply("500 Internal Server Error", "The server could not save the tree " + name + " (error " +
              ((e.number & 0xFFFF) || "in the page") + "); the stored tree is unchanged.\n");
    }
    Response.AddHeader("ETag", entityTag(saved));
    reply("200 OK", "Saved: the tree " + name + " now holds " + tree.Items.Count + " items.\n" +
          (warnings != "" ? WARNINGS_HEAD + warnings : ""));
}

if (Request.QueryString("download") == "1") {
    // Loaded from the store itself with the version of exactly what it
    // read, so that the text and its ETag belong together.
    var version = guard.Load(tree);
    Response.AddHeader("ETag", entityTag(version));
    if (versionMatches(String(Request.ServerVariables("HTTP_IF_NONE_MATCH")), version)) {
        Response.Status = "304 Not Modified";
        Response.End();
    }
    Response.ContentType = "text/plain";
    Response.AddHeader("Content-Disposition", "attachment; filename=\"" + name.replace(/[^A-Za-z0-9_.-]/g, "_") + ".txt\"");
    tree.saveItemsToHTTP();
    Response.End();
}
var download = "/edit.asp?name=" + Server.URLEncode(name) + "&download=1";
var save = "/edit.asp?name=" + Server.URLEncode(name);
var nav = siteNavigator(db);
var menu = siteMenu(Server.CreateObject("Quorvel.Fenwix"), nav.View());
%><!DOCTYPE html>
<HTML LANG="en">
<HEAD><META CHARSET="utf-8"><TITLE>Edit <%= encode(name) %> - Quorvel demo</TITLE>
<META NAME="viewport" CONTENT="width=device-width, initial-scale=1">
<LINK REL="stylesheet" HREF="/site.css"><LINK REL="stylesheet" HREF="/editor.css">
<% writeNavigationHead(nav); menu.BuildStyle(); %></HEAD>
<BODY>
<% writeSiteHeader(nav, menu); %>
<MAIN>
<H1>Edit <%= encode(name) %></H1>
<DIV ID="editor" CLASS="qv-editor" DATA-TREE="<%= encode(name) %>" DATA-DOWNLOAD="<%= encode(download) %>"
     DATA-SAVE="<%= encode(save) %>" DATA-READONLY="<%= readOnly ? "1" : "0" %>">
<DIV CLASS="qv-editor-bar" ROLE="toolbar" ARIA-LABEL="Edit the tree" ARIA-CONTROLS="tree">
<BUTTON TYPE="button" DATA-COMMAND="addSibling" ARIA-KEYSHORTCUTS="Insert">Add item</BUTTON>
<BUTTON TYPE="button" DATA-COMMAND="addChild" ARIA-KEYSHORTCUTS="Shift+Insert">Add child</BUTTON>
<BUTTON TYPE="button" DATA-COMMAND="rename" ARIA-KEYSHORTCUTS="F2">Rename</BUTTON>
<BUTTON TYPE="button" DATA-COMMAND="remove" ARIA-KEYSHORTCUTS="Delete">Delete</BUTTON>
<BUTTON TYPE="button" DATA-COMMAND="moveUp" ARIA-KEYSHORTCUTS="Alt+ArrowUp">Move up</BUTTON>
<BUTTON TYPE="button" DATA-COMMAND="moveDown" ARIA-KEYSHORTCUTS="Alt+ArrowDown">Move down</BUTTON>
<BUTTON TYPE="button" DATA-COMMAND="outdent" ARIA-KEYSHORTCUTS="Alt+ArrowLeft">Outdent</BUTTON>
<BUTTON TYPE="button" DATA-COMMAND="indent" ARIA-KEYSHORTCUTS="Alt+ArrowRight">Indent</BUTTON>
<BUTTON TYPE="button" DATA-COMMAND="undo" ARIA-KEYSHORTCUTS="Control+Z">Undo</BUTTON>
<BUTTON TYPE="button" DATA-COMMAND="redo" ARIA-KEYSHORTCUTS="Control+Y Control+Shift+Z">Redo</BUTTON>
<BUTTON TYPE="button" DATA-COMMAND="toggleText" ID="toggle-text" ARIA-PRESSED="false">Edit as text</BUTTON>
<BUTTON TYPE="button" DATA-COMMAND="save" ID="save" ARIA-KEYSHORTCUTS="Control+S">Save</BUTTON>
<SPAN ID="status" CLASS="qv-editor-status" ROLE="status" ARIA-LIVE="polite">Loading...</SPAN>
</DIV>
<DIV ID="problems" CLASS="qv-editor-problems" ROLE="alert" HIDDEN></DIV>
<DIV ID="conflict" CLASS="qv-editor-conflict" ROLE="alert" HIDDEN>
<P>The tree was changed on the server since you opened it. Your changes are not saved yet. The lines that differ
(<SPAN CLASS="qv-diff-server">on the server</SPAN>, <SPAN CLASS="qv-diff-mine">yours</SPAN>):</P>
<PRE ID="diff" CLASS="qv-editor-diff"></PRE>
<BUTTON TYPE="button" DATA-COMMAND="reload">Discard my changes and load the server's tree</BUTTON>
<BUTTON TYPE="button" DATA-COMMAND="overwrite">Save mine over the server's tree</BUTTON>
</DIV>
<DIV CLASS="qv-editor-main">
<UL ID="tree" CLASS="qv-editor-tree" ROLE="tree" ARIA-LABEL="<%= encode(name) %>" ARIA-DESCRIBEDBY="editor-keys"></UL>
<FORM ID="panel" CLASS="qv-editor-panel" ARIA-LABEL="Selected item" HIDDEN>
<LABEL>Text <INPUT NAME="text" AUTOCOMPLETE="off"></LABEL>
<LABEL>Link (href) <INPUT NAME="href" AUTOCOMPLETE="off"></LABEL>
<LABEL>Target <INPUT NAME="target" AUTOCOMPLETE="off"></LABEL>
<LABEL>Icon <INPUT NAME="icon" AUTOCOMPLETE="off"></LABEL>
<LABEL>Shortcut <INPUT NAME="shortcut" AUTOCOMPLETE="off"></LABEL>
<LABEL>Date <INPUT NAME="date" AUTOCOMPLETE="off"></LABEL>
<LABEL CLASS="qv-check"><INPUT TYPE="checkbox" NAME="folder"> Shown as a folder</LABEL>
<LABEL>Access list (names separated by ",") <INPUT NAME="acl" AUTOCOMPLETE="off"></LABEL>
<FIELDSET ID="backlink" HIDDEN><LEGEND>Back link of the tree</LEGEND>
<LABEL>Text <INPUT NAME="backText" AUTOCOMPLETE="off"></LABEL>
<LABEL>Link (href) <INPUT NAME="backHref" AUTOCOMPLETE="off"></LABEL>
<LABEL>Target <INPUT NAME="backTarget" AUTOCOMPLETE="off"></LABEL>
</FIELDSET>
<P ID="field-problem" CLASS="qv-editor-field-problem" ROLE="alert"></P>
</FORM>
<DIV ID="text-mode" CLASS="qv-editor-text" HIDDEN>
<LABEL FOR="text">One item per line: level;text;link;target;icon;shortcut;date;folder;access list.</LABEL>
<TEXTAREA ID="text" ROWS="24" COLS="100" SPELLCHECK="false"<%= readOnly ? " READONLY" : "" %>></TEXTAREA>
</DIV>
</DIV>
<P ID="editor-keys" CLASS="qv-editor-keys">Keys in the tree: arrows move and open or close folders, Home and End go to the first and
last item; F2 renames, Insert adds an item after the selected one, Shift+Insert a child, Delete deletes;
Alt with the arrows moves the item; Ctrl+Z undoes, Ctrl+Y redoes, Ctrl+S saves; typing letters goes to the next item that begins with them. Items can be dragged.</P>
<P><A ID="download" HREF="<%= encode(download) %>">Download the text</A>
<% if (readOnly) { %> | This tree is a legacy editor file and is read only.<% } %></P>
</DIV>
<P><A HREF="/">Home</A> | <A HREF="/trees.asp">All trees</A></P>
</MAIN>
<SCRIPT SRC="/js/QvTreeEditor.js"></SCRIPT>
</BODY>
</HTML>
