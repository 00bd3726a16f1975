// Running `quorvel serve` as a service: the access log, the health check,
// SIGHUP's reload and SIGTERM's graceful stop with requests in flight, and
// the X-Forwarded-* headers of a trusted reverse proxy.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "tests/http/http_client.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"

namespace qv::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Both are passed as the `from` address of a connection, highest byte first: kStranger's
// 0x7f000003 is what a page sees as REMOTE_ADDR=127.0.0.3. Loopback addresses let one machine play
// proxy and stranger against the same server.
constexpr uint32_t kProxy = 0x7f000002;     // 127.0.0.2: the trusted proxy
constexpr uint32_t kStranger = 0x7f000003;  // 127.0.0.3: anyone else

std::string slurp(const fs::path& path) { return readFile(path.string()); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// An access-log line with its time field "[T]" and its byte count "N",
// once they are seen to have their form ("" when they do not).
std::string withoutTimeAndSize(const std::string& line) {
    const size_t open = line.find(" ["), close = line.find("] \"");
    if (open == std::string::npos || close != open + 28) return "";
    const std::string time = line.substr(open + 2, 26);  // 24/Dec/2026:13:30:00 +0000
    for (size_t i = 0; i < time.size(); ++i) {
        // The pattern is as long as the time, so index i fits both. It tests the form alone: 0
        // stands for a digit, A and a for an upper and a lower case letter, + for either sign, and
        // other characters for themselves. A date such as 99/Abc/2026 would pass.
        const char want = "00/Aaa/0000:00:00:00 +0000"[i];
        const char have = time[i];
        const bool ok = want == '0' ? std::isdigit(static_cast<unsigned char>(have)) != 0
                        : want == 'A' ? std::isupper(static_cast<unsigned char>(have)) != 0
                        : want == 'a' ? std::islower(static_cast<unsigned char>(have)) != 0
                        : want == '+' ? have == '+' || have == '-'
                                      : have == want;
        if (!ok) return "";
    }
    std::string out = line.substr(0, open) + " [T]" + line.substr(close + 1);
    // The size follows the request line's closing quote and the status.
    const size_t status = out.find("\" ", out.find("HTTP/1.")) + 2;
    // `status` is at the first digit of the three-digit status, and four more skip it and its
    // space: in HTTP/1.1" 200 512 "-" the size starts at 512. The search for the quote starts at
    // HTTP/1. so that a quote in an earlier field is not taken for the closing one.
    const size_t size = status + 4, end = out.find(' ', size);
    // A size that is missing, empty or not all digits gives "", which equals none of the expected
    // lines, so a badly formed line shows up as a wrong count.
    if (end == std::string::npos || end == size) return "";
    for (size_t i = size; i < end; ++i)
        if (!std::isdigit(static_cast<unsigned char>(out[i]))) return "";
    return out.replace(size, end - size, "N");
}

// The sample site with its database and the test pages.
fs::path makeSite(const fs::path& site) {
    // The site comes from the folder named in QV_SOURCE_DIR, but the test pages below are found
    // relative to the working directory, so both have to be in place when the test runs. Working
    // on a copy lets tests rewrite the users file and the directory.
    fs::copy(fs::path(std::getenv("QV_SOURCE_DIR")) / "site", site, fs::copy_options::recursive);
    // sqlite3 opens an existing file instead of starting a new one, so a database copied along
    // would have the script run on top of its old tables. Removing a file that does not exist is
    // no error.
    fs::remove(site / "data" / "menu.db");
    const std::string sql = "sqlite3 '" + (site / "data" / "menu.db").string() + "' < '" +
                            (site / "data" / "menu.sql").string() + "'";
    if (std::system(sql.c_str()) != 0) throw std::runtime_error("sqlite3 failed: " + sql);
    // copy_file throws when the target exists, so a test page must not share its name with a page
    // of the site.
    for (const char* page : {"echo.asp", "slow.asp", "forwarded.asp", "throw.asp"})
        fs::copy_file(fs::path("pages") / page, site / page);
    return site;
}

// `extra` has to be whole header lines, each ending in \r\n, because the Connection line is put
// straight after it. Each call has a connection of its own; tests of keep-alive use HttpConnection
// directly.
HttpReply get(int port, const std::string& target, const std::string& extra = "", uint32_t from = 0) {
    HttpConnection c(port, from);
    return c.request(requestText("GET", target, port, extra + "Connection: close\r\n"));
}

// Waits until `done` or 5 s have passed.
template <typename F>
bool eventually(F done) {
    // The steady clock is not moved by changes to the system time. The deadline is looked at only
    // after `done` has said no, so `done` runs at least once.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Each test gets its own folder, site copy, error file and access log. The server is handed to the
// test body rather than kept here, so it is gone before the folder is, and one test can start
// several in turn on the same files.
class ServeOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::make_unique<TempFolder>("qv-ops");
        site_ = makeSite(fs::path(folder_->path()) / "site");
        err_ = folder_->file("server.err");
        log_ = folder_->file("access.log");
    }
    std::unique_ptr<ServerProcess> start(std::vector<std::string> extra) {
        // Two workers are part of what the tests count on: the slow requests below are numbered so
        // that some run and the rest wait.
        std::vector<std::string> args{"--root", site_.string(), "--directory", (site_ / "directory.ini").string(),
                                      "--users", (site_ / "users.htpasswd").string(), "--threads", "2",
                                      "--workers", "2"};
        args.insert(args.end(), extra.begin(), extra.end());
        auto server = std::make_unique<ServerProcess>(args, err_);
        // ASSERT_GT cannot be used in a function that returns a value, so a failed start is
        // recorded here and the test goes on. The message carries what the server printed.
        EXPECT_GT(server->port(), 0) << server->firstLine() << slurp(err_);
        return server;
    }
    std::unique_ptr<TempFolder> folder_;
    fs::path site_;
    std::string err_, log_;
};

TEST_F(ServeOpsTest, AccessLogHasALinePerRequestAndNoSecretAndHealthAnswers) {
    // A name with a space, with bob's password.
    const std::string users = slurp(site_ / "users.htpasswd");
    // The substr runs from bob's hash to the end of the file, so it brings the line break and any
    // users listed after bob with it. The file has to end in a line break, or the new name would
    // be joined to its last line.
    std::ofstream(site_ / "users.htpasswd", std::ios::app) << "Jane Doe:" << users.substr(users.find("bob:") + 4);
    auto server = start({"--access-log", log_, "--trusted-proxy", "127.0.0.2"});
    const int port = server->port();
    HttpReply health = get(port, "/-/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.header("cache-control"), "no-store");
    EXPECT_EQ(health.header("content-type"), "application/json");
    nlohmann::json status = nlohmann::json::parse(health.body);
    EXPECT_EQ(status["status"], "ok");
    EXPECT_EQ(status["version"], QV_VERSION);
    EXPECT_TRUE(status["uptimeSeconds"].is_number_unsigned());
    // The health check does not count itself. The checks that follow do not count either, which is
    // why the number is exactly 7 after the seven page requests below.
    EXPECT_EQ(status["requestsServed"], 0);
    {
        // A monitor's checks may share one kept-alive connection.
        HttpConnection monitor(port);
        for (int i = 0; i < 2; ++i) {
            HttpReply again = monitor.request(requestText("GET", "/-/health", port));
            EXPECT_EQ(again.status, 200);
            EXPECT_FALSE(again.closed);
        }
    }

    EXPECT_EQ(get(port, "/echo.asp?q=1", basicAuth("alice", "alice-demo") + "Referer: http://x/\r\nUser-Agent: t\"1\r\n").status, 201);
    EXPECT_EQ(get(port, "/site.css").status, 200);
    EXPECT_EQ(get(port, "/echo.asp", basicAuth("alice", "wrong-secret")).status, 401);
    // The quote in this name would upset the quoted fields of the log if it were written there. As
    // the login fails, the line has "-" for the user and is the same as the one before it, hence
    // the count of 2 below.
    EXPECT_EQ(get(port, "/echo.asp", basicAuth("a\"b", "x")).status, 401);
    EXPECT_EQ(get(port, "/forwarded.asp", "X-Forwarded-For: 198.51.100.7\r\n", kProxy).status, 200);
    EXPECT_EQ(get(port, "/no-such-page.asp").status, 404);
    EXPECT_EQ(get(port, "/site.css", basicAuth("Jane Doe", "bob-demo")).status, 200);
    EXPECT_EQ(nlohmann::json::parse(get(port, "/-/health").body)["requestsServed"], 7);

    // Written within a second, without a stop; the health checks are not in it.
    ASSERT_TRUE(eventually([&] {
        const std::string text = slurp(log_);
        return std::count(text.begin(), text.end(), '\n') >= 7;
    }));
    // The wait above ends at seven lines or more as soon as they are there; this pause gives a
    // surplus line, such as a logged health check, time to appear before the exact count is
    // tested.
    std::this_thread::sleep_for(200ms);
    // One line for each request, written as each completes (so not
    // always in the order they were sent).
    std::vector<std::string> lines;
    {
        std::istringstream in(slurp(log_));
        for (std::string line; std::getline(in, line);) lines.push_back(withoutTimeAndSize(line));
    }
    // The counts add up to 7, the number of lines expected, so together the two checks leave no
    // line unaccounted for, whatever their order.
    const struct {
        const char* line;
        long count;
    } expected[] = {
        {R"(127.0.0.1 - alice [T] "GET /echo.asp?q=1 HTTP/1.1" 201 N "http://x/" "t\"1")", 1},
        {R"(127.0.0.1 - - [T] "GET /site.css HTTP/1.1" 200 N "-" "-")", 1},
        {R"(127.0.0.1 - - [T] "GET /echo.asp HTTP/1.1" 401 N "-" "-")", 2},  // no user: the login failed
        {R"(198.51.100.7 - - [T] "GET /forwarded.asp HTTP/1.1" 200 N "-" "-")", 1},
        {R"(127.0.0.1 - - [T] "GET /no-such-page.asp HTTP/1.1" 404 N "-" "-")", 1},
        {R"(127.0.0.1 - Jane\x20Doe [T] "GET /site.css HTTP/1.1" 200 N "-" "-")", 1},  // one field
    };
    EXPECT_EQ(lines.size(), 7u) << slurp(log_);
    for (const auto& [line, count] : expected)
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), count) << line << "\n" << slurp(log_);
    for (const std::string& text : {slurp(log_), slurp(err_)})
        for (const char* secret : {"alice-demo", "wrong-secret", "Authorization", "Basic "})
            EXPECT_FALSE(contains(text, secret)) << secret;

    // With --log-health the checks are logged too; a POST to it is refused.
    server.reset();
    // The file is removed once the first server is let go and before the second starts, so what is
    // read below comes from the second run alone.
    fs::remove(log_);
    server = start({"--access-log", log_, "--log-health"});
    EXPECT_EQ(get(server->port(), "/-/health").status, 200);
    HttpConnection c(server->port());
    EXPECT_EQ(c.request(requestText("POST", "/-/health", server->port(), "Connection: close\r\n")).status, 405);
    // The log is read straight after the stop, with no waiting, so the lines have to be written
    // out by the time the process has ended.
    EXPECT_EQ(server->stop(SIGTERM, 5s), 0);
    const std::string logged = slurp(log_);
    EXPECT_TRUE(contains(logged, "\"GET /-/health HTTP/1.1\" 200 ")) << logged;
    EXPECT_TRUE(contains(logged, "\"POST /-/health HTTP/1.1\" 405 ")) << logged;
}

TEST_F(ServeOpsTest, BelievesForwardedHeadersOnlyFromTrustedProxies) {
    auto server = start({"--trusted-proxy", "127.0.0.2", "--login-attempts", "2"});
    const int port = server->port();
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    const std::string headers =
        "X-Forwarded-For: 6.6.6.6, 198.51.100.7\r\nX-Forwarded-Proto: https\r\nX-Forwarded-Host: www.example.org\r\n";
    // `seen` is the whole body of forwarded.asp. With https and no port in the host, the port
    // becomes 443; with Example.org:8080 it is 8080 and the name is lower-cased. Malformed values
    // fall back to the connection's own address and host, though the page still sees the raw
    // X-Forwarded-For. From a stranger even that header arrives empty.
    struct Case {
        const char* what;
        uint32_t from;
        std::string headers;
        std::string seen;
    } cases[] = {
        {"trusted proxy", kProxy, headers,
         "REMOTE_ADDR=198.51.100.7\nHTTPS=on\nSERVER_NAME=www.example.org\nSERVER_PORT=443\n"
         "HTTP_HOST=www.example.org\nHTTP_X_FORWARDED_FOR=6.6.6.6, 198.51.100.7\n"},
        {"anyone else", kStranger, headers,
         "REMOTE_ADDR=127.0.0.3\nHTTPS=off\nSERVER_NAME=127.0.0.1\nSERVER_PORT=" + std::to_string(port) +
             "\nHTTP_HOST=" + listen + "\nHTTP_X_FORWARDED_FOR=\n"},
        {"trusted proxy, malformed values", kProxy,
         "X-Forwarded-For: garbage\r\nX-Forwarded-Proto: gopher\r\nX-Forwarded-Host: a b\r\n",
         "REMOTE_ADDR=127.0.0.2\nHTTPS=off\nSERVER_NAME=127.0.0.1\nSERVER_PORT=" + std::to_string(port) +
             "\nHTTP_HOST=" + listen + "\nHTTP_X_FORWARDED_FOR=garbage\n"},
        {"trusted proxy, IPv6 client and a port in the host", kProxy,
         "X-Forwarded-For: [2001:db8::7]:4711\r\nX-Forwarded-Host: Example.org:8080\r\n",
         "REMOTE_ADDR=2001:db8::7\nHTTPS=off\nSERVER_NAME=example.org\nSERVER_PORT=8080\n"
         "HTTP_HOST=example.org:8080\nHTTP_X_FORWARDED_FOR=[2001:db8::7]:4711\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpReply r = get(port, "/forwarded.asp", c.headers, c.from);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, c.seen);
    }

    // The sitemap's absolute URLs name the host the visitor used.
    HttpReply sitemap = get(port, "/sitemap.asp", headers, kProxy);
    EXPECT_TRUE(contains(sitemap.body, "<loc>https://www.example.org/tree.asp?name=Main</loc>")) << sitemap.body;
    EXPECT_TRUE(contains(get(port, "/sitemap.asp", headers, kStranger).body, "<loc>http://" + listen + "/"));

    // A POST must name the forwarded host when a trusted proxy forwarded one.
    struct Post {
        uint32_t from;
        std::string headers;
        int status;
    } posts[] = {
        {kProxy, headers + "Origin: https://www.example.org\r\n", 201},
        {kProxy, headers + "Origin: https://www.example.org:443\r\n", 201},
        {kProxy, headers + "Origin: http://" + listen + "\r\n", 403},
        {kProxy, headers + "Origin: https://evil.example\r\n", 403},
        {kStranger, headers + "Origin: https://www.example.org\r\n", 403},
        {kStranger, headers + "Origin: http://" + listen + "\r\n", 201},
    };
    for (const Post& p : posts) {
        SCOPED_TRACE(p.headers);
        HttpConnection c(port, p.from);
        EXPECT_EQ(c.request(requestText("POST", "/echo.asp", port, p.headers + "Connection: close\r\n", "f=1")).status,
                  p.status);
    }

    // Error details go to local clients only: behind the proxy, that is the
    // forwarded client, not the proxy's loopback connection.
    HttpReply remote = get(port, "/throw.asp", "X-Forwarded-For: 198.51.100.7\r\n", kProxy);
    EXPECT_EQ(remote.status, 500);
    EXPECT_FALSE(contains(remote.body, "80004005")) << remote.body;
    // The same page does give the detail to a forwarded loopback client, so its absence above
    // means it was held back and not that the page never produces it.
    EXPECT_TRUE(contains(get(port, "/throw.asp", "X-Forwarded-For: 127.0.0.1\r\n", kProxy).body, "80004005"));

    // The login limiter counts the forwarded client, not the proxy (a
    // name of its own for each, as names are counted too).
    auto login = [&](const char* client, const char* user) {
        return get(port, "/echo.asp", basicAuth(user, "wrong") + "X-Forwarded-For: " + client + "\r\n", kProxy)
            .status;
    };
    for (int i = 0; i < 2; ++i) EXPECT_EQ(login("198.51.100.1", "alice"), 401);
    EXPECT_EQ(login("198.51.100.1", "bob"), 429);
    EXPECT_EQ(login("198.51.100.2", "bob"), 401);
    EXPECT_TRUE(contains(slurp(err_), "failed login for 'alice' from 198.51.100.1")) << slurp(err_);
}

// Starts `count` requests for the slow page, each on its own connection.
std::vector<std::future<HttpReply>> slowRequests(int port, int count, int ms, const std::string& extra = "") {
    // The threads outlive this call, so the lambda captures by value. An exception in a thread,
    // such as a failed connection, comes out at get() on its future, and destroying a future made
    // by std::async waits for its thread.
    std::vector<std::future<HttpReply>> replies;
    for (int i = 0; i < count; ++i)
        replies.push_back(std::async(std::launch::async, [=] {
            HttpConnection c(port);
            return c.request(requestText("GET", "/slow.asp?ms=" + std::to_string(ms), port, extra));
        }));
    return replies;
}

TEST_F(ServeOpsTest, SighupReloadsUsersAndDirectoryWhileRequestsFinish) {
    auto server = start({});
    const int port = server->port();
    // This too runs to the end of the file, so carol's line below may be followed by copies of the
    // users listed after bob.
    const std::string bobHash = slurp(site_ / "users.htpasswd").substr(slurp(site_ / "users.htpasswd").find("bob:") + 4);
    // These two answers are the starting point for the reload: carol is unknown (401), and bob
    // logs in but may not see Products (403).
    EXPECT_EQ(get(port, "/echo.asp", basicAuth("carol", "bob-demo")).status, 401);
    EXPECT_EQ(get(port, "/tree.asp?name=Products", basicAuth("bob", "bob-demo")).status, 403);

    // Requests in flight on both workers and queued for them.
    auto inFlight = slowRequests(port, 4, 600, basicAuth("alice", "alice-demo"));
    // Long enough for the four requests to arrive, yet well inside the first two's 600 ms, so the
    // signal comes while two run and two wait.
    std::this_thread::sleep_for(150ms);
    std::ofstream(site_ / "users.htpasswd", std::ios::app) << "carol:" << bobHash;
    std::string directory = slurp(site_ / "directory.ini");
    // 29 is the length of the text searched for, so just that is replaced and anything after alice
    // on the line stays. The two have to be changed together.
    directory.replace(directory.find("Members=WinNT://QUORVEL/alice"), 29,
                      "Members=WinNT://QUORVEL/alice,WinNT://QUORVEL/bob");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the signal is sent.
    std::ofstream(site_ / "directory.ini", std::ios::trunc) << directory;
    ::kill(server->pid(), SIGHUP);
    for (auto& reply : inFlight) {
        HttpReply r = reply.get();
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, "done alice\n");
    }
    // The signal returns before the reload is done; without this wait the next request could still
    // meet the old users.
    ASSERT_TRUE(eventually([&] { return contains(slurp(err_), "quorvel: reloaded the users file and the directory\n"); }));
    EXPECT_EQ(get(port, "/echo.asp", basicAuth("carol", "bob-demo")).status, 201);
    for (int i = 0; i < 4; ++i)  // every worker sees bob in Editors now
        EXPECT_EQ(get(port, "/tree.asp?name=Products", basicAuth("bob", "bob-demo")).status, 200);

    // A malformed users file keeps what is in use, and says so once.
    std::ofstream(site_ / "users.htpasswd", std::ios::app) << "dave\n";
    ::kill(server->pid(), SIGHUP);
    // The error file still holds the first reload's message, so the wait is for words that only a
    // failure writes.
    ASSERT_TRUE(eventually([&] { return contains(slurp(err_), "reload failed"); }));
    EXPECT_TRUE(contains(slurp(err_), "quorvel: reload failed, the previous users and directory stay in use: The users "
                                      "file '" + (site_ / "users.htpasswd").string() +
                                      "' has no name:hash pair on line 6.\n"))
        << slurp(err_);
    // What stays in use is the result of the first reload, not what the server started with: carol
    // and bob's new right are still there.
    EXPECT_EQ(get(port, "/echo.asp", basicAuth("carol", "bob-demo")).status, 201);
    EXPECT_EQ(get(port, "/tree.asp?name=Products", basicAuth("bob", "bob-demo")).status, 200);
    EXPECT_EQ(server->stop(SIGTERM, 5s), 0);
}

TEST_F(ServeOpsTest, SigtermFinishesRequestsInFlightAndRefusesNewOnes) {
    {
        auto server = start({"--shutdown-timeout", "5"});
        const int port = server->port();
        HttpConnection idle(port);  // an idle keep-alive client does not hold the stop up
        // Three requests for two workers: the third is still waiting when the signal comes and
        // ends after about 1600 ms, well within the 5 s allowed.
        auto inFlight = slowRequests(port, 3, 800);
        std::this_thread::sleep_for(200ms);
        ::kill(server->pid(), SIGTERM);
        std::this_thread::sleep_for(100ms);
        EXPECT_THROW(HttpConnection late(port), std::runtime_error);  // refused: nobody listens
        for (auto& reply : inFlight) {
            HttpReply r = reply.get();
            EXPECT_EQ(r.status, 200);
            EXPECT_EQ(r.body, "done \n");
            // The requests did not ask for the connection to be closed, so it is the stopping
            // server that ends keep-alive.
            EXPECT_TRUE(r.closed);
        }
        EXPECT_EQ(server->stop(SIGTERM, 5s), 0);
    }
    {
        // A page that outlasts the bound is cut off at it.
        auto server = start({"--shutdown-timeout", "0.5"});
        auto inFlight = slowRequests(server->port(), 1, 20000);
        std::this_thread::sleep_for(200ms);
        const auto signalled = std::chrono::steady_clock::now();
        EXPECT_EQ(server->stop(SIGTERM, 5s), 0);
        // The limit lies between the 0.5 s bound and both the 5 s given to stop and the page's 20
        // s, so it fails if the server waits for the page.
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, 2s);
        // The client whose page was cut off still has to get an answer: without one, get() would
        // have no reply to return.
        EXPECT_NE(inFlight[0].get().status, 200);
        EXPECT_TRUE(contains(slurp(err_), "quorvel: 1 request(s) still running after 0.5 s were cut off\n")) << slurp(err_);
    }
}

}  // namespace
}  // namespace qv::testing
