<%@ Language=JavaScript %><%
// Reports what an earlier page may have left behind in the script engine,
// then leaves all of it behind itself: a global, a changed built-in
// prototype, a replaced built-in function and a timer-like callback queue;
// with ?then=throw or ?then=loop it then fails or runs into the time limit.
Response.ContentType = "text/plain";
var left = [];
if (typeof leftGlobal !== "undefined") left.push("global");
if (Array.prototype.leftMethod) left.push("prototype");
if (Object.prototype.leftProperty) left.push("object prototype");
if (String(Math.max) !== "function max() { [native code] }" && Math.max(1, 2) !== 2) left.push("built-in");
if (this.queued && this.queued.length) left.push("queue");
Response.Write(left.length ? "left: " + left.join(", ") : "clean");
leftGlobal = 1;
Array.prototype.leftMethod = function () { return 1; };
Object.prototype.leftProperty = 1;
Math.max = function () { return -1; };
this.queued = [function () { Response.Write("late"); }];
var then = String(Request.QueryString("then"));
if (then == "throw") null.x;
if (then == "loop") for (;;) {}
%>
