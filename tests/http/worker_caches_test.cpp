// What `quorvel serve`'s workers keep across requests, seen over HTTP: what
// a page changes in a cached tree stays its own, a tree changed on disk or
// saved through the server is read again by every worker, trimmed views
// and their drawings stay each visitor's own and change with the tree, a compiled page is compiled again when it or an
// include changes, and no page sees another's script state.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "tests/http/http_client.h"
#include "tests/http/sample_site.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"

namespace qv::testing {
namespace {

namespace fs = std::filesystem;
using qv::testing::readFile;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Rewrites a file in place (same inode) and sets its modification time to
// `seconds` and `nanoseconds`.
void rewrite(const fs::path& path, const std::string& content, timespec modified) {
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << content; }
    const timespec times[2] = {modified, modified};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class WorkerCachesTest : public ::testing::Test {
protected:
    void start(const char* workers, std::vector<std::string> options = {}) {
        site_ = copySampleSite(fs::path(folder_.path()) / "site", {"cached_tree.asp", "cached_view.asp", "script_state.asp"});
        // The database tree is kept for an hour: only a save through the
        // server makes the workers read it again.
        std::string ini = readFile(site_ / "quorvel.ini");
        const std::string section = "[Products]\n";
        ini.insert(ini.find(section) + section.size(), "TreeCacheSeconds=3600\n");
        std::ofstream(site_ / "quorvel.ini", std::ios::binary | std::ios::trunc) << ini;
        err_ = folder_.file("server.err");
        std::vector<std::string> arguments{"--root", site_.string(), "--directory", (site_ / "directory.ini").string(),
                                           "--users", (site_ / "users.htpasswd").string(), "--threads", "2", "--workers",
                                           workers};
        arguments.insert(arguments.end(), options.begin(), options.end());
        server_ = std::make_unique<ServerProcess>(arguments, err_);
        ASSERT_GT(server_->port(), 0) << server_->firstLine() << readFile(err_);
    }
    HttpReply get(const std::string& target, const std::string& extra = "") {
        HttpConnection c(server_->port());
        return c.request(requestText("GET", target, server_->port(), extra + "Connection: close\r\n"));
    }
    // Sends the same request on two connections at once; each page holds
    // its worker long enough that the two run in different workers.
    std::vector<HttpReply> getTogether(const std::string& target) {
        HttpConnection a(server_->port()), b(server_->port());
        const std::string raw = requestText("GET", target, server_->port(), "Connection: close\r\n");
        a.sendRaw(raw);
        b.sendRaw(raw);
        return {a.read(), b.read()};
    }

    TempFolder folder_{"qv-worker-caches"};
    fs::path site_;
    std::string err_;
    std::unique_ptr<ServerProcess> server_;
};

TEST_F(WorkerCachesTest, APagesChangeToACachedTreeIsInvisibleToTheNextRequest) {
    start("1");
    const HttpReply first = get("/cached_tree.asp");
    ASSERT_EQ(first.status, 200) << first.body;
    ASSERT_TRUE(contains(first.body, "0;Quorvel demo;/;home;0;0;true\n1;Trees;;trees;0;0;true\n")) << first.body;
    const struct Case {
        const char* op;
        const char* seen;  // in the changing page's own answer
    } cases[] = {
        {"text", "1;Changed;;trees"},
        {"href", "1;Trees;/changed.html;trees"},
        {"link", "1;New link;;trees"},
        {"shortcut", "1;Trees;;changed;"},
        {"add", "0;Added;;;0;0;false\n"},
        {"delete", "0;Quorvel demo;/;home;0;0;true\n2;Products (SQLite)"},
        {"attribute", "1;Trees;;trees;1;0;true"},
        {"acl", "1;Trees;;trees;0;1;true"},
        {"child", "1;Trees;;trees;0;0;true"},
        {"root", "0;Changed root;/;home"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        const HttpReply changed = get(std::string("/cached_tree.asp?op=") + c.op);
        EXPECT_TRUE(contains(changed.body, c.seen)) << changed.body;
        EXPECT_EQ(get("/cached_tree.asp").body, first.body);
    }
    // In one page: a second tree of the same store does not see the first
    // one's change, made after both were loaded.
    const std::string items = first.body.substr(0, first.body.size() - 1);  // the page's own line break
    const HttpReply two = get("/cached_tree.asp?op=two");
    EXPECT_EQ(two.body.substr(0, items.size() + 3), items + "--\n");
    EXPECT_TRUE(contains(two.body.substr(items.size()), "1;Changed;;trees")) << two.body;
    EXPECT_EQ(get("/cached_tree.asp").body, first.body);
}

TEST_F(WorkerCachesTest, ATextTreeChangedOnDiskInTheSameSecondWithTheSameSizeIsReadAgain) {
    start("1");
    const fs::path file = site_ / "data" / "main.txt";
    const std::string original = readFile(file);
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    timespec when = st.st_mtim;
    when.tv_sec -= 10;
    when.tv_nsec = 1000;
    rewrite(file, original, when);
    ASSERT_TRUE(contains(get("/cached_tree.asp").body, "1;Trees;;trees")) << "cached";
    // The views drawn from it and their drawings are new too.
    ASSERT_TRUE(contains(get("/cached_view.asp").body, "'Trees'"));
    std::string edited = original;
    edited.replace(edited.find("Trees;"), 6, "Woods;");
    when.tv_nsec = 2000;
    rewrite(file, edited, when);
    EXPECT_TRUE(contains(get("/cached_tree.asp").body, "1;Woods;;trees"));
    EXPECT_TRUE(contains(get("/cached_view.asp").body, "'Woods'"));
    edited.replace(edited.find("Woods;"), 6, "Roots;");
    when.tv_nsec = 3000;
    rewrite(file, edited, when);
    EXPECT_TRUE(contains(get("/cached_view.asp").body, "'Roots'"));
    EXPECT_TRUE(contains(get("/cached_tree.asp").body, "1;Roots;;trees"));
}

TEST_F(WorkerCachesTest, ASaveThroughTheServerIsSeenByEveryWorker) {
    start("2");
    for (const char* tree : {"Main", "Products"}) {
        SCOPED_TRACE(tree);
        const std::string page = std::string("/cached_tree.asp?tree=") + tree;
        for (const HttpReply& r : getTogether(page + "&hold=300")) ASSERT_EQ(r.status, 200) << r.body;
        const HttpReply saved = get(page + "&op=save&text=Saved+once");
        ASSERT_EQ(saved.status, 200) << saved.body;
        for (const HttpReply& r : getTogether(page + "&hold=300"))
            EXPECT_TRUE(contains(r.body, ";Saved once;")) << r.body;
    }
    // A change to the database that bypasses the server waits for the
    // tree's cache time (an hour here).
    const std::string sql = "sqlite3 '" + (site_ / "data" / "menu.db").string() +
                            "' \"UPDATE menu SET QVTEXT = 'Outside' WHERE QVTEXT = 'Saved once'\"";
    ASSERT_EQ(std::system(sql.c_str()), 0);
    for (const HttpReply& r : getTogether("/cached_tree.asp?tree=Products&hold=300"))
        EXPECT_TRUE(contains(r.body, ";Saved once;")) << r.body;
}

TEST_F(WorkerCachesTest, VisitorsWithDifferentGroupsNeverShareATrimmedView) {
    start("1");
    const struct Visitor {
        const char* user;
        const char* password;
        bool staff, admin;
    } visitors[] = {{"alice", "alice-demo", true, false},
                    {"bob", "bob-demo", false, false},
                    {"admin", "admin-demo", false, true},
                    {"bob", "bob-demo", false, false},
                    {"alice", "alice-demo", true, false}};
    for (const Visitor& v : visitors) {
        SCOPED_TRACE(v.user);
        const HttpReply home = get("/", basicAuth(v.user, v.password));
        ASSERT_EQ(home.status, 200);
        EXPECT_EQ(contains(home.body, "'Staff handbook'"), v.staff);
        EXPECT_EQ(contains(home.body, "'Edit the menu'"), v.admin);
    }
}

TEST_F(WorkerCachesTest, EachVisitorKeepsTheirOwnViewAndDrawingWhileTheyAreKept) {
    start("1");
    // Anonymous, a Staff member, a visitor of no group and an administrator,
    // on pages whose slice does and does not depend on the current item.
    const struct Visitor {
        const char* user;
        const char* password;
        const char* seen;  // only this visitor's view holds it (null: none)
    } visitors[] = {{"", "", nullptr},
                    {"alice", "alice-demo", "Staff handbook"},
                    {"bob", "bob-demo", nullptr},
                    {"admin", "admin-demo", "Edit the menu"}};
    const char* pages[] = {"/cached_view.asp", "/cached_view.asp?branch=1"};
    auto fetch = [&](const Visitor& v, const char* page) {
        const HttpReply r = get(page, *v.user ? basicAuth(v.user, v.password) : "");
        EXPECT_EQ(r.status, 200) << r.body;
        return r.body;
    };
    std::map<std::string, std::string> first;
    for (const char* page : pages)
        for (const Visitor& v : visitors) first[std::string(v.user) + page] = fetch(v, page);
    for (const Visitor& v : visitors) {
        SCOPED_TRACE(v.user);
        const std::string& home = first[std::string(v.user) + pages[0]];
        for (const Visitor& other : visitors) {
            if (!other.seen) continue;
            EXPECT_EQ(contains(home, other.seen), other.seen == v.seen) << other.seen;
        }
    }
    // Served again in another order (so from the caches), every answer is
    // the visitor's own, byte for byte.
    for (int round = 0; round < 2; ++round)
        for (const char* page : pages)
            for (size_t i = std::size(visitors); i-- > 0;) {
                SCOPED_TRACE(std::string(visitors[i].user) + page);
                EXPECT_EQ(fetch(visitors[i], page), first[std::string(visitors[i].user) + page]);
            }
    // A page's change to its lent view is its own.
    for (const char* op : {"text", "remove"}) {
        SCOPED_TRACE(op);
        const std::string changed = fetch(visitors[1], (std::string(pages[0]) + "?op=" + op).c_str());
        EXPECT_NE(changed, first[std::string("alice") + pages[0]]);
        EXPECT_EQ(fetch(visitors[1], pages[0]), first[std::string("alice") + pages[0]]);
    }
}

TEST_F(WorkerCachesTest, ASavedTreeGivesNewViews) {
    start("1");
    const std::string before = get("/cached_view.asp").body;
    ASSERT_TRUE(contains(before, "1;Trees\n")) << before;
    ASSERT_EQ(get("/cached_view.asp").body, before);
    ASSERT_EQ(get("/cached_tree.asp?op=save&text=Saved+once").status, 200);
    const std::string saved = get("/cached_view.asp").body;
    EXPECT_TRUE(contains(saved, "1;Saved once\n")) << saved;
    EXPECT_TRUE(contains(saved, "'Saved once'")) << saved;  // drawn anew
}

TEST_F(WorkerCachesTest, ACompiledPageIsCompiledAgainWhenItOrAnIncludeChanges) {
    start("1");
    // Written ten seconds in the past, so that the worker keeps them.
    timespec when{};
    ::clock_gettime(CLOCK_REALTIME, &when);
    when.tv_sec -= 10;
    rewrite(site_ / "kept.asp", "<%@ Language=JavaScript %><!-- #include file=\"kept.inc\" --><%= word() %>", when);
    rewrite(site_ / "kept.inc", "<% function word() { return \"first\"; } %>", when);
    EXPECT_EQ(get("/kept.asp").body, "first");
    EXPECT_EQ(get("/kept.asp").body, "first");
    // The same size, in the same second.
    ++when.tv_nsec;
    rewrite(site_ / "kept.inc", "<% function word() { return \"again\"; } %>", when);
    EXPECT_EQ(get("/kept.asp").body, "again");
    ++when.tv_nsec;
    rewrite(site_ / "kept.asp", "<%@ Language=JavaScript %><!-- #include file=\"kept.inc\" -->[<%= word() %>", when);
    EXPECT_EQ(get("/kept.asp").body, "[again");
    // A page that no longer compiles fails as it would the first time.
    ++when.tv_nsec;
    rewrite(site_ / "kept.inc", "<% function word() { return \"again\" } } %>", when);
    const HttpReply broken = get("/kept.asp");
    EXPECT_EQ(broken.status, 500);
    EXPECT_EQ(get("/kept.asp").status, 500);
}

TEST_F(WorkerCachesTest, NoPageSeesAnotherPagesScriptState) {
    start("1");
    // The worker reuses the last body's memory: a large answer leaves
    // nothing in the next one.
    ASSERT_GT(get("/").body.size(), 4096u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(get("/script_state.asp").body, "clean\n");
}

TEST_F(WorkerCachesTest, APageStoppedByAnErrorOrItsTimeLimitLeavesNothingBehind) {
    start("1", {"--time-limit", "1"});
    ASSERT_EQ(get("/script_state.asp").body, "clean\n");
    for (const char* then : {"throw", "loop"}) {
        SCOPED_TRACE(then);
        EXPECT_EQ(get(std::string("/script_state.asp?then=") + then).status, 500);
        EXPECT_EQ(get("/script_state.asp").body, "clean\n");
    }
}

}  // namespace
}  // namespace qv::testing
