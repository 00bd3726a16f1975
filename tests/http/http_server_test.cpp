// `quorvel serve` on a copy of the sample site, driven over real sockets:
// pages and static files, what is refused, logins and tree access, the
// editor's origin check, failing pages, limits, keep-alive and stopping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/resource.h>

#include <thread>

#include "tests/http/http_client.h"
#include "tests/http/sample_site.h"
#include "tests/support/temp_folder.h"

namespace qv::testing {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The sample site copied to a temporary folder (the editor test rewrites a
// tree), with its database built, the test pages, a tree whose store is
// missing, and links that point out of the root or at a refused file.
fs::path makeSite(const fs::path& site) {
    copySampleSite(site, {"echo.asp", "throw.asp", "stuck.asp", "hog.asp", "loop.asp", "sized.asp"});
    std::ofstream(site / "quorvel.ini", std::ios::app)
        << "\r\n[Missing]\r\nDataSource=ODBC\r\nConnectString=Driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so;"
           "Database=/no/such/folder/menu.db;PWD=hunter2\r\nSQLSelectString=SELECT * FROM menu\r\n";
    fs::create_symlink("/etc/hostname", site / "outside.html");
    fs::create_symlink(site / "data" / "main.txt", site / "inside.gif");
    fs::create_symlink("/etc", site / "etc");
    return site;
}

class HttpServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new TempFolder("qv-http");
        site_ = new fs::path(makeSite(fs::path(folder_->path()) / "site"));
        errFile_ = new std::string(folder_->file("server.err"));
        server_ = new ServerProcess({"--root", site_->string(), "--directory", (*site_ / "directory.ini").string(),
                                     "--users", (*site_ / "users.htpasswd").string(), "--threads", "2", "--workers", "2",
                                     "--max-body", "65536"},
                                    *errFile_);
        ASSERT_GT(server_->port(), 0) << server_->firstLine() << slurp(*errFile_);
    }
    static void TearDownTestSuite() {
        delete server_;
        delete site_;
        delete errFile_;
        delete folder_;
    }

    static int port() { return server_->port(); }
    static HttpReply get(const std::string& target, const std::string& extra = "") {
        HttpConnection c(port());
        return c.request(requestText("GET", target, port(), extra + "Connection: close\r\n"));
    }
    static HttpReply post(const std::string& target, const std::string& extra, const std::string& body) {
        HttpConnection c(port());
        return c.request(requestText("POST", target, port(), extra + "Connection: close\r\n", body));
    }
    static std::string origin() { return "Origin: http://127.0.0.1:" + std::to_string(port()) + "\r\n"; }
    static std::string log() { return slurp(*errFile_); }

    static TempFolder* folder_;
    static fs::path* site_;
    static std::string* errFile_;
    static ServerProcess* server_;
};

TempFolder* HttpServerTest::folder_ = nullptr;
fs::path* HttpServerTest::site_ = nullptr;
std::string* HttpServerTest::errFile_ = nullptr;
ServerProcess* HttpServerTest::server_ = nullptr;

TEST_F(HttpServerTest, ServesPagesAndStaticFilesWithTheirTypes) {
    EXPECT_TRUE(contains(server_->firstLine(), "http://127.0.0.1:")) << server_->firstLine();
    struct Case {
        const char* target;
        int status;
        const char* type;
        const char* body;
    } cases[] = {
        {"/", 200, "text/html; charset=utf-8", "myToc1.display"},
        {"/default.asp", 200, "text/html; charset=utf-8", "QvFwPopup1 = new Array("},
        {"/default.asp", 200, "text/html; charset=utf-8", "new QvFwTicker_ticker("},
        {"/about.html", 200, "text/html; charset=utf-8", "About this site"},
        {"/site.css", 200, "text/css; charset=utf-8", "font-family"},
        {"/js/QvFwToc.js", 200, "text/javascript; charset=utf-8", ""},
        {"/images/Plus.gif", 200, "image/gif", "GIF8"},
        {"/favicon.ico", 200, "image/vnd.microsoft.icon", ""},
        {"/tree.asp?name=Archive", 200, "text/html; charset=utf-8", "Old site map"},  // legacy editor file
        {"/tree.asp?name=Main", 200, "text/html; charset=utf-8", "O'Neil &amp; &lt;Co&gt; notes"},
        {"/tree.asp?name=Nope", 404, "text/html; charset=utf-8", "No such tree"},
        {"/nothing-here.html", 404, "text/html; charset=utf-8", ""},
        {"/images", 301, "text/html; charset=utf-8", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        HttpReply r = get(c.target);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.header("content-type"), c.type);
        EXPECT_TRUE(contains(r.body, c.body)) << r.body.substr(0, 300);
        EXPECT_EQ(r.header("x-content-type-options"), "nosniff");
    }
    EXPECT_EQ(get("/images").header("location"), "/images/");
    HttpReply file = get("/images/Plus.gif");
    EXPECT_EQ(file.body, slurp(*site_ / "images" / "Plus.gif"));
    // A browser's revalidation gets 304 without a body.
    HttpReply again = get("/images/Plus.gif", "If-Modified-Since: " + file.header("last-modified") + "\r\n");
    EXPECT_EQ(again.status, 304);
}

TEST_F(HttpServerTest, RequestReachesThePageAndThePageSetsTheResponse) {
    HttpReply r = post("/echo.asp?q=a%26b&x=1",
                       origin() + basicAuth("alice", "alice-demo") +
                           "X-Custom: hello\r\nContent-Type: application/x-www-form-urlencoded\r\n",
                       "f=one+two&g=%3C");
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(r.header("x-echo"), "yes");
    for (const std::string& line :
         {std::string("REQUEST_METHOD=POST\n"), std::string("SCRIPT_NAME=/echo.asp\n"),
          "PATH_TRANSLATED=" + fs::canonical(*site_ / "echo.asp").string() + "\n", std::string("QUERY_STRING=q=a%26b&x=1\n"),
          std::string("LOGON_USER=alice\n"), std::string("REMOTE_USER=alice\n"),
          "HTTP_HOST=127.0.0.1:" + std::to_string(port()) + "\n", std::string("HTTP_X_CUSTOM=hello\n"),
          std::string("HTTP_AUTHORIZATION=\n"), std::string("CONTENT_TYPE=application/x-www-form-urlencoded\n"),
          std::string("q=a&b\n"), std::string("f=one two\n"), std::string("body=f=one+two&g=%3C\n")}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(contains(r.body, line)) << r.body;
    }
    // Anonymous: no user.
    HttpReply anonymous = get("/echo.asp");
    EXPECT_TRUE(contains(anonymous.body, "REQUEST_METHOD=GET\n") && contains(anonymous.body, "LOGON_USER=\n"))
        << anonymous.body;
}

TEST_F(HttpServerTest, RefusesSourcesDataAndPathsOutOfTheRoot) {
    struct Case {
        const char* target;
        int status;
    } cases[] = {
        {"/quorvel.ini", 403},         {"/QUORVEL.INI", 403},          {"/directory.ini", 403},
        {"/users.htpasswd", 403},      {"/lib/common.inc", 403},       {"/data/main.txt", 403},
        {"/data/menu.db", 403},        {"/data/menu.sql", 403},        {"/data/archive.qve", 403},
        {"/data/", 403},               {"/Data/x.html", 403},          {"/.hidden.html", 403},
        {"/../etc/passwd", 403},       {"/js/../quorvel.ini", 403},    {"/%2e%2e/etc/passwd", 403},
        {"/%2E%2E%2Fetc%2Fpasswd", 403}, {"/js/%2e%2e/quorvel.ini", 403}, {"/images/..%2f..%2fetc", 403},
        {"/outside.html", 403},        {"/inside.gif", 403},           {"/etc/", 403},
        {"/lib/", 403},                {"/%zz", 400},                  {"/a%00.html", 400},
        {"/a%0d%0aX:y.html", 400},     {"/..\\quorvel.ini", 400},      {"x.html", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(get(c.target).status, c.status);
    }
    // A page source never comes back as text, whatever the method.
    HttpReply head;
    {
        HttpConnection c(port());
        head = c.request(requestText("HEAD", "/tree.asp?name=Main", port(), "Connection: close\r\n"), true);
    }
    EXPECT_EQ(head.status, 200);
    EXPECT_FALSE(contains(get("/tree.asp?name=Main").body, "requestedTree(db)"));
    EXPECT_EQ(get("/default.asp").body.find("<%"), std::string::npos);
    // Other methods, and POST to a static file.
    HttpConnection c(port());
    EXPECT_EQ(c.request(requestText("DELETE", "/about.html", port(), "Connection: close\r\n")).status, 405);
    EXPECT_EQ(post("/about.html", origin(), "x").status, 405);
}

TEST_F(HttpServerTest, TreePageAdmitsWhomTheAccessListAdmits) {
    struct Case {
        const char* tree;
        const char* user;
        const char* password;
        int status;
    } cases[] = {
        {"Main", "", "", 200},                       // no access list
        {"Products", "", "", 401},                   // anonymous: asked to log in
        {"Products", "bob", "bob-demo", 403},        // in no group of the list
        {"Products", "alice", "alice-demo", 200},    // Staff through the nested group Editors
        {"Products", "admin", "admin-demo", 200},    // Admins
        {"Staff", "alice", "alice-demo", 403},
        {"Staff", "admin", "admin-demo", 200},
        {"Products", "alice", "wrong", 401},         // a wrong password is no login
        {"Products", "mallory", "x", 401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tree) + " as " + c.user);
        HttpReply r = get(std::string("/tree.asp?name=") + c.tree, *c.user ? basicAuth(c.user, c.password) : "");
        EXPECT_EQ(r.status, c.status) << r.body.substr(0, 300);
        if (c.status == 401) {
            EXPECT_TRUE(contains(r.header("www-authenticate"), "Basic realm=")) << r.header("www-authenticate");
        }
        if (c.status == 200 && std::string(c.tree) == "Products") {
            EXPECT_TRUE(contains(r.body, "Small widget"));
        }
    }
    // The debug page is for administrators.
    EXPECT_EQ(get("/debug.asp?name=Main", basicAuth("alice", "alice-demo")).status, 403);
    HttpReply debug = get("/debug.asp?name=Products", basicAuth("admin", "admin-demo"));
    EXPECT_EQ(debug.status, 200);
    EXPECT_TRUE(contains(debug.body, "Quorvel DeBug Info")) << debug.body.substr(0, 300);
    // Passwords never reach the log.
    for (const char* secret : {"alice-demo", "admin-demo", "bob-demo"}) EXPECT_FALSE(contains(log(), secret));
}

TEST_F(HttpServerTest, EditorSavesOnlyPostsFromThisSite) {
    const std::string admin = basicAuth("admin", "admin-demo");
    HttpReply text = get("/edit.asp?name=Main&download=1", admin);
    ASSERT_EQ(text.status, 200);
    EXPECT_EQ(text.body, slurp(*site_ / "data" / "main.txt"));
    EXPECT_EQ(text.header("content-type"), "text/plain; charset=utf-8");

    const std::string form = "text=0%3BEdited+root%3B%2F%3B%3B%3B%3B%3B%3B%3B%0D%0A1%3BNew+child%3B%2Fabout.html%3B%3B%3B%3B%3B%3B%3B";
    // Saves that overwrite whatever is stored (versions: the test below).
    const std::string type = "Content-Type: application/x-www-form-urlencoded\r\nIf-Match: *\r\n";
    struct Refused {
        const char* what;
        std::string headers;
    } refused[] = {
        {"no Origin or Referer", admin + type},
        {"another site", admin + type + "Origin: http://evil.example\r\n"},
        {"another port", admin + type + "Origin: http://127.0.0.1:1\r\n"},
        {"a Referer of another site", admin + type + "Referer: http://evil.example/edit.asp\r\n"},
        {"a null origin", admin + type + "Origin: null\r\n"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(post("/edit.asp?name=Main", r.headers, form).status, 403);
    }
    EXPECT_EQ(slurp(*site_ / "data" / "main.txt"), text.body);
    // A user who may not administer is refused even from this site.
    EXPECT_EQ(post("/edit.asp?name=Main", basicAuth("alice", "alice-demo") + type + origin(), form).status, 403);

    HttpReply saved = post("/edit.asp?name=Main", admin + type + origin(), form);
    EXPECT_EQ(saved.status, 200) << saved.body;
    EXPECT_EQ(slurp(*site_ / "data" / "main.txt"), "0;Edited root;/;;;;;;;\r\n1;New child;/about.html;;;;;;;\r\n");
    EXPECT_TRUE(contains(get("/").body, "'Edited root'"));
    // Through a Referer of this site, into the SQLite tree.
    HttpReply db = post("/edit.asp?name=Products",
                        admin + type + "Referer: http://localhost:" + std::to_string(port()) + "/edit.asp\r\n", form);
    EXPECT_EQ(db.status, 200) << db.body;
    EXPECT_TRUE(contains(get("/tree.asp?name=Products", admin).body, "New child"));
    // The legacy editor file is read only.
    EXPECT_EQ(post("/edit.asp?name=Archive", admin + type + origin(), form).status, 409);
}

// Served without a directory, the pages whose access lists need one refuse
// with a sentence that says why; trees without an access list still show.
TEST_F(HttpServerTest, WithoutADirectoryAccessCheckedPagesRefuseAndSayWhy) {
    const std::string err = *errFile_ + "-nodir";
    ServerProcess server({"--root", site_->string(), "--users", (*site_ / "users.htpasswd").string(), "--threads", "2"},
                         err);
    ASSERT_GT(server.port(), 0) << server.firstLine() << slurp(err);
    struct Case {
        const char* target;
        const char* user;
        const char* password;
        int status;
        const char* what;
    } cases[] = {
        {"/trees.asp", "", "", 403, "the tree Products"},
        {"/tree.asp?name=Products", "", "", 403, "the tree Products"},
        {"/tree.asp?name=Products", "alice", "alice-demo", 403, "the tree Products"},
        {"/debug.asp?name=Main", "admin", "admin-demo", 403, "the registry"},
        {"/tree.asp?name=Main", "", "", 200, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " as " + c.user);
        HttpConnection connection(server.port());
        HttpReply r = connection.request(requestText("GET", c.target, server.port(),
                                                     (*c.user ? basicAuth(c.user, c.password) : "") +
                                                         "Connection: close\r\n"));
        EXPECT_EQ(r.status, c.status) << r.body.substr(0, 300);
        if (c.what) {
            EXPECT_TRUE(contains(r.body, std::string("This site has no directory configured, so nobody can be checked "
                                                     "against the access list of ") +
                                             c.what + "."))
                << r.body;
        }
    }
    fs::remove(err);
}

// The editor's conditional requests: a download carries the stored
// version as ETag, a save names it in If-Match, and only a save of the
// version stored now writes anything.
TEST_F(HttpServerTest, EditorSavesOnlyOverTheVersionItWasGiven) {
    const std::string admin = basicAuth("admin", "admin-demo");
    const fs::path file = *site_ / "data" / "staff.txt";
    const std::string target = "/edit.asp?name=Staff";
    auto download = [&] { return get(target + "&download=1", admin); };
    auto save = [&](const std::string& ifMatch, const std::string& body, const std::string& from = "") {
        std::string headers = admin + "Content-Type: text/plain\r\n" + (from.empty() ? origin() : from);
        if (!ifMatch.empty()) headers += "If-Match: " + ifMatch + "\r\n";
        return post(target, headers, body);
    };

    HttpReply first = download();
    ASSERT_EQ(first.status, 200);
    const std::string version = first.header("etag");
    ASSERT_EQ(version.size(), 34u) << version;  // a strong tag: 32 hex digits in quotes
    EXPECT_EQ(version.front(), '"');
    EXPECT_EQ(download().header("etag"), version);  // stable while nothing changes
    HttpReply unchanged = get(target + "&download=1", admin + "If-None-Match: " + version + "\r\n");
    EXPECT_EQ(unchanged.status, 304);
    EXPECT_EQ(unchanged.body, "");

    const std::string stored = slurp(file);
    const std::string edited = "0;Staff;;;;;;;;\r\n1;Handbook;/handbook.html;;;;;;Admins,;";
    struct Refused {
        const char* what;
        std::string ifMatch, from;
        int status;
        const char* body;
    } refused[] = {
        {"no version", "", "", 428, "The save names no version of the tree."},
        {"a version that is not stored", "\"0123456789abcdef0123456789abcdef\"", "", 409, "0;Staff;;"},
        {"the stored version as a weak tag", "W/" + version, "", 409, "0;Staff;;"},
        {"the stored version, posted by another site", version, "Origin: http://evil.example\r\n", 403, ""},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        HttpReply reply = save(r.ifMatch, edited, r.from);
        EXPECT_EQ(reply.status, r.status) << reply.body;
        EXPECT_TRUE(contains(reply.body, r.body)) << reply.body;
        EXPECT_EQ(slurp(file), stored);
        if (r.status == 409) {
            // The stored text and its version, for the editor's comparison.
            EXPECT_EQ(reply.body, stored);
            EXPECT_EQ(reply.header("etag"), version);
        }
    }

    // A text that would not load whole: its lines, in plain words, and no
    // path or temporary file of the server.
    HttpReply bad = save(version, "0;Staff;;;;;;;;\r\nx;Broken;;;;;;;;\r\n\r\n1;After a gap;;;;;;;;");
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(bad.body,
              "The text was not saved; the stored tree is unchanged.\n"
              "line 2: the level 'x' is not a number\n"
              "line 3: a blank line ends the tree: the lines after it are not read\n");
    EXPECT_EQ(slurp(file), stored);

    // The version stored now: saved, with the new version.
    HttpReply saved = save(version, edited);
    EXPECT_EQ(saved.status, 200) << saved.body;
    EXPECT_EQ(saved.body, "Saved: the tree Staff now holds 2 items.\n");
    EXPECT_EQ(slurp(file), "0;Staff;;;;;;;;\r\n1;Handbook;/handbook.html;;;;;;Admins,;\r\n");
    const std::string next = saved.header("etag");
    EXPECT_NE(next, version);
    EXPECT_EQ(download().header("etag"), next);
    // The second editor, still on the first version, is refused.
    EXPECT_EQ(save(version, stored).status, 409);
    EXPECT_EQ(slurp(file), "0;Staff;;;;;;;;\r\n1;Handbook;/handbook.html;;;;;;Admins,;\r\n");
    // A list that names the stored version, and "*", overwrite.
    EXPECT_EQ(save("\"x\", " + next, edited).status, 200);
    EXPECT_EQ(save("*", stored).status, 200);
    EXPECT_EQ(slurp(file), stored);
    // A body over --max-body is refused before the page runs.
    EXPECT_EQ(save("*", std::string(70000, 'x')).status, 413);
    EXPECT_EQ(slurp(file), stored);
}

TEST_F(HttpServerTest, EditorVersionsADatabaseTreeByItsRows) {
    const std::string admin = basicAuth("admin", "admin-demo");
    const std::string target = "/edit.asp?name=Products";
    HttpReply first = get(target + "&download=1", admin);
    ASSERT_EQ(first.status, 200);
    const std::string version = first.header("etag");
    EXPECT_EQ(get(target + "&download=1", admin).header("etag"), version);

    const std::string headers = admin + "Content-Type: text/plain\r\n" + origin();
    const std::string edited = "0;Catalogue;;;;;;;;\r\n1;Gadgets;/gadgets.html;;;;;YES;;";
    HttpReply saved = post(target, headers + "If-Match: " + version + "\r\n", edited);
    EXPECT_EQ(saved.status, 200) << saved.body;
    EXPECT_NE(saved.header("etag"), version);
    HttpReply now = get(target + "&download=1", admin);
    EXPECT_EQ(now.body, "0;Catalogue;;;;;;;;\r\n1;Gadgets;/gadgets.html;;;;;YES;;\r\n");
    EXPECT_EQ(now.header("etag"), saved.header("etag"));
    // A save over the old version leaves the rows as they are.
    HttpReply stale = post(target, headers + "If-Match: " + version + "\r\n", first.body);
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.body, now.body);
    EXPECT_EQ(get(target + "&download=1", admin).body, now.body);
}

TEST_F(HttpServerTest, FailingPagesAnswer500WithEncodedTextAndNoSecret) {
    HttpReply js = get("/throw.asp");
    EXPECT_EQ(js.status, 500);
    EXPECT_TRUE(contains(js.body, "Error error '80004005'")) << js.body;
    EXPECT_TRUE(contains(js.body, "&lt;b&gt;broken&lt;/b&gt; &amp; &quot;quoted&quot; at Driver=x;PWD=****;Database=y"))
        << js.body;
    EXPECT_TRUE(contains(js.body, "/throw.asp, line ")) << js.body;
    EXPECT_FALSE(contains(js.body, "written before the failure"));
    EXPECT_FALSE(contains(js.body, site_->string()));  // no physical path

    HttpReply odbc = get("/throw.asp?kind=odbc");
    EXPECT_EQ(odbc.status, 500);
    EXPECT_FALSE(contains(odbc.body, "<b>"));
    EXPECT_TRUE(contains(odbc.body, "ADODB.Connection")) << odbc.body;

    HttpReply missing = get("/tree.asp?name=Missing");
    EXPECT_EQ(missing.status, 500);
    EXPECT_TRUE(contains(missing.body, "Quorvel.Tree error '")) << missing.body;
    for (const HttpReply* r : {&js, &odbc, &missing}) EXPECT_FALSE(contains(r->body, "hunter2")) << r->body;

    EXPECT_FALSE(contains(log(), "hunter2")) << log();
    EXPECT_TRUE(contains(log(), "500 GET /throw.asp")) << log();
    EXPECT_EQ(get("/about.html").status, 200);  // still serving
}

// The incident id of a 500 page ("" when there is none).
std::string incidentOf(const std::string& body) {
    size_t at = body.find("<p>Incident ");
    return at == std::string::npos ? "" : body.substr(at + 12, 16);
}

TEST_F(HttpServerTest, RemoteVisitorsSeeOnlyAnIncidentIdThatTheLogCarries) {
    // 127.0.0.2 is as remote as any other address to the server.
    HttpConnection remote(port(), 0x7f000002);
    HttpReply r = remote.request(requestText("GET", "/throw.asp", port(), "Connection: close\r\n"));
    EXPECT_EQ(r.status, 500);
    std::string incident = incidentOf(r.body);
    ASSERT_EQ(incident.size(), 16u) << r.body;
    EXPECT_TRUE(contains(r.body, "An error happened")) << r.body;
    for (const char* detail : {"Error error", "broken", "throw.asp", "line", "80004005"})
        EXPECT_FALSE(contains(r.body, detail)) << detail << ": " << r.body;
    EXPECT_TRUE(contains(log(), "[incident " + incident + "]: Error error '80004005': &lt;b&gt;") ||
                contains(log(), "[incident " + incident + "]: Error error '80004005': <b>broken"))
        << log();
    // Local requests see the details, each failure with an id of its own.
    HttpReply local = get("/throw.asp");
    EXPECT_TRUE(contains(local.body, "Error error '80004005'")) << local.body;
    EXPECT_NE(incidentOf(local.body), incident);
}

TEST_F(HttpServerTest, IllFormedUtf8ReachesPagesAsReplacementCharacters) {
    // "%ff%fe" made the sample site's tree page fail before.
    HttpReply tree = get("/tree.asp?name=%ff%fe");
    EXPECT_EQ(tree.status, 404) << tree.body;
    EXPECT_TRUE(contains(tree.body, "no tree named '\xEF\xBF\xBD\xEF\xBF\xBD'")) << tree.body;
    HttpReply echo = post("/echo.asp?q=a%C0%AFb", origin() + "X-Custom: x\xE2\x82y\r\n" +
                                                      "Content-Type: application/x-www-form-urlencoded\r\n",
                          "f=%ED%A0%80");
    EXPECT_EQ(echo.status, 201);
    EXPECT_TRUE(contains(echo.body, "q=a\xEF\xBF\xBD\xEF\xBF\xBD" "b\n")) << echo.body;
    EXPECT_TRUE(contains(echo.body, "HTTP_X_CUSTOM=x\xEF\xBF\xBD" "y\n")) << echo.body;
    EXPECT_TRUE(contains(echo.body, "f=\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\n")) << echo.body;
    EXPECT_TRUE(contains(echo.body, "body=f=%ED%A0%80\n")) << echo.body;
}

TEST_F(HttpServerTest, RefusesOversizedRequestsAndKeepsServing) {
    std::string big(70000, 'x');
    HttpReply body = post("/echo.asp", origin(), "f=" + big);
    EXPECT_EQ(body.status, 413);
    {
        // A chunked body gives no length up front; it is cut off as it grows.
        HttpConnection c(port());
        std::string chunked = "POST /echo.asp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) + "\r\n" +
                              origin() + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        for (int i = 0; i < 20; ++i) chunked += "1000\r\n" + std::string(0x1000, 'y') + "\r\n";
        chunked += "0\r\n\r\n";
        EXPECT_EQ(c.request(chunked).status, 413);
    }
    HttpReply header = get("/about.html", "X-Big: " + std::string(100000, 'h') + "\r\n");
    EXPECT_TRUE(header.status == 431 || header.status == 413) << header.status;
    HttpReply url = get("/about.html?" + std::string(100000, 'u'));
    EXPECT_TRUE(url.status == 414 || url.status == 431 || url.status == 413) << url.status;
    {
        HttpConnection c(port());
        HttpReply garbage = c.request("NOT HTTP AT ALL\r\n\r\n");
        EXPECT_EQ(garbage.status / 100, 4) << garbage.status;
    }
    EXPECT_EQ(get("/about.html").status, 200);
}

TEST_F(HttpServerTest, IdleKeepAliveClientsDoNotStarveNewRequests) {
    // Three times as many idle keep-alive connections as worker threads,
    // each having been served once and left open.
    std::vector<std::unique_ptr<HttpConnection>> idle;
    for (int i = 0; i < 6; ++i) {
        idle.push_back(std::make_unique<HttpConnection>(port()));
        HttpReply r = idle.back()->request(requestText("GET", "/about.html", port()));
        ASSERT_EQ(r.status, 200);
        EXPECT_FALSE(r.closed);
    }
    auto start = std::chrono::steady_clock::now();
    HttpConnection fresh(port());
    HttpReply r = fresh.request(requestText("GET", "/", port()));
    EXPECT_EQ(r.status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // The idle ones still work, on the same connection.
    for (auto& c : idle) EXPECT_EQ(c->request(requestText("GET", "/site.css", port())).status, 200);
}

TEST_F(HttpServerTest, FailedLoginsFromOneAddressBackOff) {
    // 127.0.0.3 guesses bob's password; the other tests log in from
    // 127.0.0.1 and fail no login of bob. The scheme in lower case makes
    // the header one that no other test sent: credentials verified a moment
    // ago are admitted from the cache, without a check (nor a wait).
    const auto attempt = [&](uint32_t from, const std::string& user, const std::string& password) {
        HttpConnection c(port(), from);
        return c.request(requestText("GET", "/tree.asp?name=Main", port(),
                                     "Authorization: basic " + base64(user + ":" + password) +
                                         "\r\nConnection: close\r\n"));
    };
    const uint32_t guesser = 0x7f000003;
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(attempt(guesser, "bob", "guess" + std::to_string(i)).status, 401) << i;
    // After the fifth failure the address and the name wait 1 s: refused
    // unchecked, the right password too.
    HttpReply waiting = attempt(guesser, "bob", "bob-demo");
    EXPECT_EQ(waiting.status, 429);
    EXPECT_EQ(waiting.header("retry-after"), "1");
    EXPECT_EQ(attempt(0x7f000004, "bob", "bob-demo").status, 429);      // the name, from elsewhere
    EXPECT_EQ(attempt(guesser, "alice", "alice-demo").status, 429);     // the address, for another name
    EXPECT_EQ(attempt(0x7f000004, "alice", "alice-demo").status, 200);  // neither
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(attempt(guesser, "bob", "bob-demo").status, 200);
    EXPECT_EQ(attempt(guesser, "bob", "guess7").status, 401);  // the success cleared the count
    EXPECT_TRUE(contains(log(), "401 failed login for 'bob' from 127.0.0.3 (5 failed in a row from the address, 5 "
                                "for the name)"))
        << log();
    EXPECT_TRUE(contains(log(), "401 failed login for 'bob' from 127.0.0.3 (1 failed in a row from the address, 1 "
                                "for the name)"))
        << log();
    EXPECT_FALSE(contains(log(), "guess")) << log();
}

TEST(HttpServerProcess, SlowClientsCannotHoldTheServer) {
    // Many slow connections from one address (each sends part of its
    // headers and then nothing) take at most their per-address share; the
    // rest are closed at once, and those taken are cut off at the header
    // deadline, as a body that trickles in is at the body deadline.
    // Meanwhile others are answered as usual.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 8192);
    setrlimit(RLIMIT_NOFILE, &files);
    const int slow = std::min<int>(2000, int(files.rlim_cur) - 200);
    const char* source = std::getenv("QV_SOURCE_DIR");
    std::string err = (fs::temp_directory_path() / ("qv-http-slow-" + std::to_string(getpid()))).string();
    ServerProcess server({"--root", std::string(source) + "/site", "--threads", "2", "--workers", "1", "--header-timeout", "1",
                          "--body-timeout", "1", "--max-connections-per-address", "100"},
                         err);
    ASSERT_GT(server.port(), 0) << server.firstLine();
    std::vector<std::unique_ptr<HttpConnection>> attackers;
    // One sends its headers and then a body far slower than it announced.
    HttpConnection slowBody(server.port(), 0x7f000003);
    slowBody.sendRaw("POST /default.asp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                     "\r\nOrigin: http://127.0.0.1:" + std::to_string(server.port()) +
                     "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 100\r\n\r\nf=");
    for (int i = 0; i < slow; ++i) {
        attackers.push_back(std::make_unique<HttpConnection>(server.port(), 0x7f000002));
        attackers.back()->sendRaw("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }
    auto start = std::chrono::steady_clock::now();
    HttpConnection visitor(server.port());
    HttpReply r = visitor.request(requestText("GET", "/", server.port()));
    EXPECT_EQ(r.status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // Within the deadline (and its check interval) every slow one is closed.
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    int closed = 0;
    for (auto& a : attackers) closed += a->peerClosed();
    EXPECT_EQ(closed, slow);
    EXPECT_TRUE(slowBody.peerClosed());
    HttpConnection after(server.port(), 0x7f000002);
    EXPECT_EQ(after.request(requestText("GET", "/site.css", server.port())).status, 200);
    EXPECT_EQ(server.stop(SIGTERM, std::chrono::seconds(5)), 0);
    fs::remove(err);
}

// The worker processes of a server: the children of each of its threads
// (the lanes start the replacements).
std::vector<pid_t> workersOf(pid_t server) {
    std::vector<pid_t> pids;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(server) + "/task")) {
        std::ifstream in(task.path() / "children");
        for (pid_t p; in >> p;) pids.push_back(p);
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

class WorkerPoolTest : public ::testing::Test {
protected:
    void start(std::vector<std::string> extra) {
        if (site_.empty()) site_ = makeSite(fs::path(folder_.path()) / "site");
        err_ = folder_.file("server.err");
        std::vector<std::string> args{"--root", site_.string(), "--threads", "2"};
        args.insert(args.end(), extra.begin(), extra.end());
        server_ = std::make_unique<ServerProcess>(args, err_);
        ASSERT_GT(server_->port(), 0) << server_->firstLine() << slurp(err_);
    }
    void TearDown() override {
        server_.reset();
    }
    HttpReply get(const std::string& target) {
        HttpConnection c(server_->port());
        return c.request(requestText("GET", target, server_->port(), "Connection: close\r\n"));
    }
    TempFolder folder_{"qv-http-workers"};
    fs::path site_;
    std::string err_;
    std::unique_ptr<ServerProcess> server_;
};

TEST_F(WorkerPoolTest, AWorkerPastItsDeadlineOrMemoryIsReplacedAndOnlyItsPageFails) {
    start({"--workers", "2", "--time-limit", "1.5", "--memory-limit", "32"});
    const std::vector<pid_t> before = workersOf(server_->pid());
    ASSERT_EQ(before.size(), 2u);
    auto began = std::chrono::steady_clock::now();
    HttpReply stuck = get("/stuck.asp");
    auto took = std::chrono::steady_clock::now() - began;
    EXPECT_EQ(stuck.status, 500);
    EXPECT_TRUE(contains(stuck.body, "The page ran longer than its time limit of 1.5 s and was stopped (its worker "
                                     "process was killed)"))
        << stuck.body;
    // The limit, the grace of a second, and a loaded machine's margin.
    EXPECT_LT(took, std::chrono::milliseconds(4000));
    HttpReply hog = get("/hog.asp");
    EXPECT_EQ(hog.status, 500);
    // A sanitizer build leaves the address space unbounded (the sanitizers
    // reserve terabytes), so there the time limit stops the page.
    EXPECT_TRUE(contains(hog.body, "more memory than its limit of 32 MiB") ||
                contains(hog.body, "worker process ended") || (kSanitized && contains(hog.body, "time limit")))
        << hog.body;
    EXPECT_EQ(get("/").status, 200);
    EXPECT_EQ(get("/tree.asp?name=Main").status, 200);
    // Both lost workers were replaced, so two run again, not all the old ones.
    std::vector<pid_t> after = workersOf(server_->pid());
    EXPECT_EQ(after.size(), 2u);
    EXPECT_NE(after, before);
    EXPECT_TRUE(contains(slurp(err_), "killed past the page's deadline")) << slurp(err_);
}

TEST_F(WorkerPoolTest, WorkersAreRecycledAfterTheirShareOfRequests) {
    // The directory file named relative to where the server starts: the
    // workers, which start in the site root, still find it.
    site_ = makeSite(fs::path(folder_.path()) / "site");
    start({"--workers", "1", "--max-requests-per-worker", "3", "--users", (site_ / "users.htpasswd").string(),
           "--directory", fs::relative(site_ / "directory.ini").string()});
    std::vector<pid_t> seen;
    for (int i = 0; i < 7; ++i) {
        HttpConnection c(server_->port());
        HttpReply r = c.request(requestText("GET", "/tree.asp?name=Products", server_->port(),
                                            basicAuth("alice", "alice-demo") + "Connection: close\r\n"));
        EXPECT_EQ(r.status, 200) << r.body;
        for (pid_t p : workersOf(server_->pid()))
            if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
    }
    // Pages 1-3 on the first worker, 4-6 on the second, 7 on the third.
    EXPECT_EQ(seen.size(), 3u);
}

// What sized.asp writes for ?bytes=N.
std::string sizedBody(size_t bytes) {
    std::string body;
    char line[16];
    for (size_t i = 0; body.size() < bytes; ++i) {
        std::snprintf(line, sizeof line, "%07zu\n", i);
        body += line;
    }
    body.resize(bytes);
    return body;
}

// A shared-memory slot holds 1 MiB; larger bodies go over the socket.
constexpr size_t kSlot = size_t(1) << 20;

// The system takes a whole slot's body into a connection's send buffer, so
// a slow client first fills that buffer with a large file (filler.css,
// kFillerBytes): it takes in enough of the file for the server to hand the
// rest to the system, less than a send buffer takes (at most 4 MiB of
// memory, about 2.8 MB of data on loopback), then stops while its page is
// answered; the page's body then waits in its slot.
constexpr size_t kFillerBytes = size_t(6) << 20;

std::unique_ptr<HttpConnection> slowClient(int port, size_t pageBytes) {
    auto c = std::make_unique<HttpConnection>(port, 0, 4096);
    c->sendRaw(requestText("GET", "/filler.css", port) +
               requestText("GET", "/sized.asp?bytes=" + std::to_string(pageBytes), port, "Connection: close\r\n"));
    return c;
}

// What a slow client gets in the end: the filler, then the page.
void expectWhole(HttpConnection& slow, size_t pageBytes) {
    EXPECT_EQ(slow.read(false, std::chrono::seconds(30)).body.size(), kFillerBytes);
    HttpReply r = slow.read(false, std::chrono::seconds(30));
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body == sizedBody(pageBytes)) << pageBytes << ": " << r.body.size() << " bytes came";
}

TEST_F(WorkerPoolTest, BodiesOfEverySizeArriveByteForByte) {
    start({"--workers", "1"});
    for (size_t bytes : {size_t(0), size_t(1), size_t(1000), size_t(50000), kSlot - 1, kSlot, kSlot + 1,
                         size_t(3) << 20}) {
        // Twice: the second time in another slot or the same one again.
        for (int round = 0; round < 2; ++round) {
            HttpReply r = get("/sized.asp?bytes=" + std::to_string(bytes));
            ASSERT_EQ(r.status, 200) << bytes;
            EXPECT_EQ(r.header("content-length"), std::to_string(bytes));
            EXPECT_TRUE(r.body == sizedBody(bytes)) << bytes << " bytes: " << r.body.size() << " came";
        }
    }
}

// A worker writes a body straight into a slot of its shared memory while
// it fits: bodies written a line at a time across a slot's end, and bodies
// written after a Clear that dropped more than a slot, arrive whole.
TEST_F(WorkerPoolTest, BodiesWrittenInPiecesOrAfterAClearArriveByteForByte) {
    start({"--workers", "1"});
    struct Case {
        size_t bytes;
        size_t cleared;
        bool pieces;
    };
    const std::vector<Case> cases = {
        {kSlot - 1, 0, true}, {kSlot, 0, true},     {kSlot + 1, 0, true},         {size_t(3) << 20, 0, true},
        {0, kSlot + 1, false}, {10, size_t(3) << 20, false}, {kSlot, kSlot + 1, true}, {kSlot + 1, 5, false},
    };
    for (const Case& c : cases) {
        const std::string path = "/sized.asp?bytes=" + std::to_string(c.bytes) + "&cleared=" +
                                 std::to_string(c.cleared) + (c.pieces ? "&pieces=1" : "");
        SCOPED_TRACE(path);
        HttpReply r = get(path);
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(r.header("content-length"), std::to_string(c.bytes));
        EXPECT_TRUE(r.body == sizedBody(c.bytes)) << r.body.size() << " bytes came";
    }
}

// Clients that take their bodies slowly hold the worker's slots; the pages
// after them are still answered whole, and so are the slow ones in the end.
// (How many slots they hold depends on the system's buffers; a worker with
// every slot held is body_arena_test's.)
TEST_F(WorkerPoolTest, SlowClientsHoldingSlotsStillGetWholeBodies) {
    site_ = makeSite(fs::path(folder_.path()) / "site");
    std::ofstream(site_ / "filler.css", std::ios::binary) << std::string(kFillerBytes, 'f');
    // The pages wait their turn on the one worker, however slow the build.
    start({"--workers", "1", "--worker-wait", "60"});
    const std::vector<size_t> sizes = {kSlot, 1000000, kSlot - 7, 900000};
    std::vector<std::unique_ptr<HttpConnection>> slow;
    for (size_t i = 0; i < 10; ++i) slow.push_back(slowClient(server_->port(), sizes[i % 4]));
    for (auto& c : slow) ASSERT_TRUE(c->receiveAtLeast(kFillerBytes - 2200000));
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    for (size_t bytes : {size_t(700000), size_t(10)}) {
        HttpReply r = get("/sized.asp?bytes=" + std::to_string(bytes));
        EXPECT_EQ(r.status, 200);
        EXPECT_TRUE(r.body == sizedBody(bytes)) << bytes;
    }
    for (size_t i = 0; i < slow.size(); ++i) expectWhole(*slow[i], sizes[i % 4]);
}

// A body being sent from a worker's shared memory stays whole when that
// worker is killed, and when SIGHUP replaces the workers, meanwhile.
TEST_F(WorkerPoolTest, ABodyBeingSentOutlivesItsWorker) {
    site_ = makeSite(fs::path(folder_.path()) / "site");
    std::ofstream(site_ / "filler.css", std::ios::binary) << std::string(kFillerBytes, 'f');
    start({"--workers", "1"});
    const auto slowPage = [&](size_t bytes) {
        std::unique_ptr<HttpConnection> c = slowClient(server_->port(), bytes);
        EXPECT_TRUE(c->receiveAtLeast(kFillerBytes - 2200000));
        // The one worker runs pages in the order they came: once a page
        // asked for after this one is answered, so is this one (not yet sent).
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(get("/sized.asp?bytes=10").status, 200);
        return c;
    };
    // Each SIGHUP replaces the (idle) worker: the killed one, then the one
    // that answered the second page.
    const auto renew = [&] {
        const std::vector<pid_t> before = workersOf(server_->pid());
        ASSERT_EQ(::kill(server_->pid(), SIGHUP), 0);
        for (int i = 0; i < 100 && workersOf(server_->pid()) == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_NE(workersOf(server_->pid()), before);
    };
    std::unique_ptr<HttpConnection> killed = slowPage(kSlot);
    const std::vector<pid_t> first = workersOf(server_->pid());
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(::kill(first[0], SIGKILL), 0);
    renew();
    std::unique_ptr<HttpConnection> renewed = slowPage(900000);
    renew();
    expectWhole(*killed, kSlot);
    expectWhole(*renewed, 900000);
    HttpReply r = get("/sized.asp?bytes=300000");
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body == sizedBody(300000));
}

TEST_F(WorkerPoolTest, APageThatFindsNoFreeWorkerGets503WhileFilesAreServed) {
    start({"--workers", "1", "--worker-wait", "0.3", "--time-limit", "2"});
    HttpConnection looping(server_->port());
    looping.sendRaw(requestText("GET", "/loop.asp", server_->port(), "Connection: close\r\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto began = std::chrono::steady_clock::now();
    HttpReply busy = get("/");
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.header("retry-after"), "1");
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(1500));
    EXPECT_EQ(get("/site.css").status, 200);
    EXPECT_EQ(looping.read().status, 500);  // stopped at its time limit
    EXPECT_EQ(get("/").status, 200);
}

TEST(HttpServerProcess, StopsCleanlyOnSigintAndRefusesBadStarts) {
    const std::string site = std::string(std::getenv("QV_SOURCE_DIR")) + "/site";
    TempFolder folder("qv-http-stop");
    const std::string err = folder.file("server.err");
    {
        // A relative root is shown as the folder it names (the tests run in
        // tests/http); without a directory file the start warns.
        ServerProcess server({"--root", "../../site", "--threads", "2", "--workers", "1"}, err);
        ASSERT_GT(server.port(), 0) << server.firstLine();
        EXPECT_EQ(server.firstLine(), "quorvel: serving " + fs::canonical(site).string() + " at http://127.0.0.1:" +
                                          std::to_string(server.port()) + "/\n");
        HttpConnection idle(server.port());  // an open connection does not hold the stop up
        std::string rest;
        EXPECT_EQ(server.stop(SIGINT, std::chrono::seconds(5), &rest), 0);
        EXPECT_TRUE(contains(rest, "stopped")) << rest;
        EXPECT_EQ(slurp(err), "quorvel: Warning: no directory is set (--directory FILE or URL), so pages cannot check "
                              "a visitor's access to a tree.\n");
    }
    {
        ServerProcess server({"--root", site, "--directory", site + "/directory.ini"}, err);
        ASSERT_GT(server.port(), 0) << server.firstLine();
        EXPECT_EQ(server.stop(SIGTERM, std::chrono::seconds(5)), 0);
        EXPECT_EQ(slurp(err), "");
    }

    // A port in use, held by this test.
    int busy = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(busy, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(busy, 1), 0);
    ::getsockname(busy, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string busyAddress = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    const std::string users = err + ".users";
    std::ofstream(users) << "# comment\nbob:plain\nalice\n";
    const std::string users2 = err + ".users2";
    std::ofstream(users2) << "alice\n";

    struct Bad {
        std::vector<std::string> args;
        std::string err;
        int status;
    } bad[] = {
        {{"--root", "/no/such/folder"}, "quorvel: The site root '/no/such/folder' does not exist.\n", 2},
        {{"--root", site, "--users", "/no/such/users"}, "quorvel: The users file '/no/such/users' cannot be read.\n", 1},
        {{"--root", site, "--users", users},
         "quorvel: The users file '" + users +
             "' has a hash on line 2 that is neither bcrypt ($2y$, $2b$) nor SHA-512 crypt ($6$).\n",
         1},
        {{"--root", site, "--users", users2}, "quorvel: The users file '" + users2 + "' has no name:hash pair on line 1.\n",
         1},
        {{"--root", site, "--listen", busyAddress},
         "quorvel: Cannot listen on " + busyAddress + ": Address already in use.\n", 1},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.err);
        ServerProcess server(b.args, err);
        EXPECT_EQ(server.port(), 0);
        EXPECT_EQ(server.stop(SIGTERM, std::chrono::seconds(5)), b.status);
        EXPECT_EQ(slurp(err), b.err);
    }
    ::close(busy);
    fs::remove(users);
    fs::remove(users2);
    fs::remove(err);
}

}  // namespace
}  // namespace qv::testing
