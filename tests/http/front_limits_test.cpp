// What the front process of `quorvel serve` holds for clients that do not
// play along, driven over real sockets: strict framing, the memory of
// answers and request bodies, descriptors, the log under a flood of aborted
// connections, and pages whose client has gone.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/http/http_client.h"
#include "tests/http/sample_site.h"
#include "tests/support/temp_folder.h"

namespace qv::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// A figure of /proc/PID/status in KiB ("VmHWM", "VmRSS").
long statusKiB(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
    return -1;
}

// The sample site with the test pages, served by a fresh server per test.
class FrontLimitsTest : public ::testing::Test {
protected:
    void start(std::vector<std::string> extra, rlim_t maxFiles = 0) {
        if (site_.empty())
            site_ = copySampleSite(fs::path(folder_.path()) / "site", {"echo.asp", "throw.asp", "slow.asp", "big.asp"});
        err_ = folder_.file("server.err");
        std::vector<std::string> args{"--root", site_.string(), "--threads", "2", "--workers", "2"};
        args.insert(args.end(), extra.begin(), extra.end());
        server_ = std::make_unique<ServerProcess>(args, err_, maxFiles);
        ASSERT_GT(server_->port(), 0) << server_->firstLine() << slurp(err_);
    }
    int port() const { return server_->port(); }
    // Stops the server (which writes what its log summary holds) and
    // returns its standard error.
    std::string stopAndReadLog() {
        EXPECT_EQ(server_->stop(SIGTERM, seconds(10)), 0);
        return slurp(err_);
    }
    HttpReply get(const std::string& target) {
        HttpConnection c(port());
        return c.request(requestText("GET", target, port(), "Connection: close\r\n"));
    }
    std::string origin() const { return "Origin: http://127.0.0.1:" + std::to_string(port()) + "\r\n"; }

    TempFolder folder_{"qv-front"};
    fs::path site_;
    std::string err_;
    std::unique_ptr<ServerProcess> server_;
};

TEST_F(FrontLimitsTest, FramingThatAProxyMightReadOtherwiseIsRefusedAndTheConnectionClosed) {
    start({});
    struct Case {
        const char* name;
        std::string headers;  // after the request line and Host, before the blank line
        std::string body;
        const char* version;
        int status;
    };
    const std::string host = "Host: 127.0.0.1\r\n";
    const std::string post = "POST /echo.asp ";
    const Case cases[] = {
        {"length and chunked", "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n", "HTTP/1.1", 400},
        {"lengths that differ", "Content-Length: 3\r\nContent-Length: 5\r\n", "abcde", "HTTP/1.1", 400},
        {"blank before the colon", "Content-Length : 3\r\n", "abc", "HTTP/1.1", 400},
        {"tab before the colon", "X-Custom\t: 1\r\nContent-Length: 3\r\n", "abc", "HTTP/1.1", 400},
        {"two Hosts", "Host: elsewhere.example\r\nContent-Length: 3\r\n", "abc", "HTTP/1.1", 400},
        {"chunked in HTTP/1.0", "Transfer-Encoding: chunked\r\n", "0\r\n\r\n", "HTTP/1.0", 400},
        {"an unknown coding", "Transfer-Encoding: gzip\r\n", "abc", "HTTP/1.1", 501},
        {"a coding before chunked", "Transfer-Encoding: gzip, chunked\r\n", "0\r\n\r\n", "HTTP/1.1", 501},
        // What stays allowed.
        {"the same length twice", "Content-Length: 3\r\nContent-Length: 3\r\n", "abc", "HTTP/1.1", 201},
        {"chunked alone", "Transfer-Encoding: Chunked\r\n", "3\r\nabc\r\n0\r\n\r\n", "HTTP/1.1", 201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpConnection connection(port());
        // A second request follows at once: where a refused request's body
        // would end is unknown, so it must never be answered.
        const std::string next = "GET /site.css HTTP/1.1\r\n" + host + "\r\n";
        const auto started = Clock::now();
        HttpReply r =
            connection.request(post + c.version + "\r\n" + host + origin() + c.headers + "\r\n" + c.body + next);
        EXPECT_EQ(r.status, c.status) << r.body;
        EXPECT_LT(Clock::now() - started, seconds(2));
        if (c.status >= 400) {
            EXPECT_TRUE(r.closed);
            EXPECT_EQ(connection.read(false, milliseconds(500)).status, 0);
        } else {
            EXPECT_TRUE(contains(r.body, "body=abc")) << r.body;
            EXPECT_EQ(connection.read().status, 200);
        }
    }
    // HTTP/1.1 without Host is refused, HTTP/1.0 without it answered.
    HttpConnection noHost(port());
    EXPECT_EQ(noHost.request("GET /site.css HTTP/1.1\r\n\r\n").status, 400);
    HttpConnection oldClient(port());
    EXPECT_EQ(oldClient.request("GET /site.css HTTP/1.0\r\n\r\n").status, 200);
}

// Clients that never read their answers: the front holds only as many as
// its bound allows and refuses the rest, instead of growing without bound;
// what it holds is whole when read at last, and freed afterwards. The same
// for request bodies coming in.
TEST_F(FrontLimitsTest, SlowReadersAndSlowUploadsHoldOnlyTheFrontsBoundedMemory) {
    start({"--answer-memory-mb", "64", "--answer-memory-per-connection-mb", "40", "--worker-wait", "1",
           "--body-memory-mb", "1", "--max-body", "800000"});
    ASSERT_EQ(get("/big.asp?mib=2").status, 200);  // the workers are warm
    const long before = statusKiB(server_->pid(), "VmHWM");
    constexpr int kReaders = 6;
    constexpr size_t kMiB = 30;
    std::vector<std::unique_ptr<HttpConnection>> readers;
    for (int i = 0; i < kReaders; ++i) {
        readers.push_back(std::make_unique<HttpConnection>(port(), 0, 4096));
        readers.back()->sendRaw(requestText("GET", "/big.asp?mib=" + std::to_string(kMiB), port()));
    }
    // Two answers fit the 64 MiB; each of the others waits 1 s on its
    // worker for room and gets 503.
    std::this_thread::sleep_for(seconds(4));
    const long peak = statusKiB(server_->pid(), "VmHWM");
    EXPECT_LT(peak - before, (64 + 24) * 1024L) << "front peak grew from " << before << " KiB to " << peak;
    int whole = 0, busy = 0;
    for (auto& reader : readers) {
        HttpReply r = reader->read(false, seconds(30));
        if (r.status == 200 && r.body.size() == kMiB << 20 && r.body.find_first_not_of('x') == std::string::npos)
            ++whole;
        if (r.status == 503 && r.header("retry-after") == "1") ++busy;
    }
    EXPECT_EQ(whole, 2);
    EXPECT_EQ(busy, kReaders - 2);
    // The room came back: an answer that fits is served again, and one
    // larger than a connection may hold fails its page and says why.
    HttpReply again = get("/big.asp?mib=" + std::to_string(kMiB));
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body.size(), kMiB << 20);
    HttpReply tooLarge = get("/big.asp?mib=41");
    EXPECT_EQ(tooLarge.status, 500);
    EXPECT_TRUE(contains(tooLarge.body, "larger than the 40 MiB that the server keeps for one answer"))
        << tooLarge.body;

    // A body of 800,000 bytes coming in slowly takes most of the 1 MiB for
    // bodies: another one meanwhile gets 503, a small one goes through.
    HttpConnection slowUpload(port());
    slowUpload.sendRaw("POST /echo.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n" + origin() +
                       "Content-Length: 800000\r\n\r\nf=");
    std::this_thread::sleep_for(milliseconds(300));
    HttpConnection second(port());
    HttpReply refused =
        second.request("POST /echo.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n" + origin() + "Content-Length: 800000\r\n\r\n");
    EXPECT_EQ(refused.status, 503);
    HttpConnection small(port());
    EXPECT_EQ(small.request(requestText("POST", "/echo.asp", port(), origin(), "f=1")).status, 201);
    slowUpload.sendRaw(std::string(800000 - 2, 'a'));
    EXPECT_EQ(slowUpload.read().status, 201);
    HttpConnection after(port());
    EXPECT_EQ(after.request(requestText("POST", "/echo.asp", port(), origin(), std::string(700000, 'b'))).status, 201);
}

// With few descriptors, many connections that never finish their headers
// cannot keep a visitor out: the oldest of them make room, and accept()
// never runs out of descriptors.
TEST_F(FrontLimitsTest, SlowConnectionsPastTheDescriptorsGiveWayToNewOnes) {
    start({"--max-connections-per-address", "5000"}, 256);
    std::vector<std::unique_ptr<HttpConnection>> slow;
    for (int i = 0; i < 400; ++i) {
        slow.push_back(std::make_unique<HttpConnection>(port(), 0x7f000002));
        slow.back()->sendRaw("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }
    std::this_thread::sleep_for(milliseconds(300));
    for (int round = 0; round < 3; ++round) {
        const auto started = Clock::now();
        HttpConnection visitor(port());
        HttpReply r = visitor.request(requestText("GET", "/", port(), "Connection: close\r\n"));
        EXPECT_EQ(r.status, 200);
        EXPECT_LT(Clock::now() - started, seconds(2));
    }
    // The earliest ones made way; as many newer ones as the descriptors
    // allow (256 less the server's own and its reserve) are still there,
    // waiting. Which loop accepted a connection when decides its age, so
    // the order is only roughly that of connecting.
    int closedEarly = 0, open = 0;
    for (int i = 0; i < 100; ++i) closedEarly += slow[size_t(i)]->peerClosed();
    for (auto& c : slow) open += !c->peerClosed();
    EXPECT_GE(closedEarly, 90);
    EXPECT_GE(open, 50);
    EXPECT_LE(open, 150);
    // A connection that has its request in is not dropped for a newcomer.
    HttpConnection paging(port());
    paging.sendRaw(requestText("GET", "/slow.asp?ms=1500", port()));
    std::this_thread::sleep_for(milliseconds(200));
    std::vector<std::unique_ptr<HttpConnection>> more;
    for (int i = 0; i < 300; ++i) {
        more.push_back(std::make_unique<HttpConnection>(port(), 0x7f000002));
        more.back()->sendRaw("GET / HTTP/1.1\r\n");
    }
    EXPECT_EQ(paging.read().status, 200);
    const std::string log = stopAndReadLog();
    EXPECT_FALSE(contains(log, "Too many open files")) << log;
}

// A flood of connections that end early leaves one summary line, and the
// incident line of a failing page is there among them.
TEST_F(FrontLimitsTest, AbortedConnectionsAreSummarisedAndIncidentLinesStay) {
    start({"--max-connections-per-address", "5000"});
    constexpr int kAborted = 300;
    for (int i = 0; i < kAborted; ++i) {
        HttpConnection c(port());
        c.sendRaw("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Half: ");
    }
    std::this_thread::sleep_for(milliseconds(300));
    HttpReply failed = get("/throw.asp");
    EXPECT_EQ(failed.status, 500);
    const std::string log = stopAndReadLog();
    EXPECT_EQ(countOf(log, "[incident "), 1u) << log;
    const size_t summary = log.find(" connection events in the last ");
    ASSERT_NE(summary, std::string::npos) << log;
    EXPECT_EQ(countOf(log, " connection events in the last "), 1u) << log;
    EXPECT_EQ(std::atoi(log.c_str() + log.rfind("quorvel: ", summary) + 9), kAborted) << log;
    EXPECT_LT(countOf(log, "\n"), 8u) << log;
}

// Two clients leave their slow pages after a second: the pages stop and
// both workers are free again at once, so the next visitor gets a page
// (not 503) right away, from the same workers.
TEST_F(FrontLimitsTest, APageWhoseClientHasGoneStopsAndFreesItsWorker) {
    start({"--worker-wait", "1"});
    ASSERT_EQ(get("/slow.asp?ms=1").status, 200);
    {
        HttpConnection a(port()), b(port());
        a.sendRaw(requestText("GET", "/slow.asp?ms=7000", port()));
        b.sendRaw(requestText("GET", "/slow.asp?ms=7000", port()));
        std::this_thread::sleep_for(seconds(1));
    }
    const auto left = Clock::now();
    HttpReply r = get("/slow.asp?ms=10");
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_LT(Clock::now() - left, milliseconds(900));
    // A page still waiting for a worker is dropped as well.
    {
        HttpConnection a(port()), b(port()), waiting(port());
        a.sendRaw(requestText("GET", "/slow.asp?ms=1500", port()));
        b.sendRaw(requestText("GET", "/slow.asp?ms=1500", port()));
        std::this_thread::sleep_for(milliseconds(100));
        waiting.sendRaw(requestText("GET", "/slow.asp?ms=5000", port()));
        std::this_thread::sleep_for(milliseconds(300));
    }
    // Were it not dropped, it would hold a worker for 5 s: one of these two
    // would find no worker within the second it may wait.
    std::this_thread::sleep_for(milliseconds(400));
    HttpConnection first(port()), second(port());
    first.sendRaw(requestText("GET", "/slow.asp?ms=300", port()));
    second.sendRaw(requestText("GET", "/slow.asp?ms=300", port()));
    EXPECT_EQ(first.read().status, 200);
    EXPECT_EQ(second.read().status, 200);
    const std::string log = stopAndReadLog();
    EXPECT_EQ(countOf(log, "[incident "), 0u) << log;
    EXPECT_FALSE(contains(log, "worker")) << log;
    EXPECT_TRUE(contains(log, "A page was stopped because its client closed the connection")) << log;
}

}  // namespace
}  // namespace qv::testing
