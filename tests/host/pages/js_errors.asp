<% var kind = Request.QueryString("kind");
if (kind == "throw") throw new Error("my own failure");
if (kind == "string") throw "plain text";
if (kind == "type") { var o = {}; o.nothing(); } %>