// The workers of a running `quorvel serve` watched from the front: one that
// dies while idle is replaced before a page reaches it, and the processes a
// worker started end with it, whether it is killed at a page's deadline,
// dies, or is recycled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/http/http_client.h"
#include "tests/http/sample_site.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"

namespace qv::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The worker processes of a server: the children of each of its threads.
std::vector<pid_t> workersOf(pid_t server) {
    std::vector<pid_t> pids;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(server) + "/task")) {
        std::ifstream in(task.path() / "children");
        for (pid_t p; in >> p;) pids.push_back(p);
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

// True while `pid` runs (a zombie has ended).
bool running(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Waits up to `bound` for `done`.
template <class Done>
bool within(std::chrono::milliseconds bound, Done done) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class WorkerWatchTest : public ::testing::Test {
protected:
    void start(std::vector<std::string> extra) {
        if (site_.empty()) site_ = copySampleSite(fs::path(folder_.path()) / "site", {"child.asp"});
        err_ = folder_.file("server.err");
        std::vector<std::string> args{"--root", site_.string(), "--threads", "2"};
        args.insert(args.end(), extra.begin(), extra.end());
        server_ = std::make_unique<ServerProcess>(args, err_);
        ASSERT_GT(server_->port(), 0) << server_->firstLine() << readFile(err_);
    }
    HttpReply get(const std::string& target) {
        HttpConnection c(server_->port());
        return c.request(requestText("GET", target, server_->port(), "Connection: close\r\n"));
    }
    TempFolder folder_{"qv-worker-watch"};
    fs::path site_;
    std::string err_;
    std::unique_ptr<ServerProcess> server_;
};

TEST_F(WorkerWatchTest, AWorkerThatDiesIdleIsReplacedBeforeTheNextPage) {
    static const struct {
        const char* what;
        size_t killed;        // of the two workers
        bool askAtOnce;       // pages right after the kill, or once replaced
    } cases[] = {
        {"one worker, pages at once", 1, true},
        {"both workers, pages at once", 2, true},
        {"one worker, replaced with no page asked", 1, false},
        {"both workers, replaced with no page asked", 2, false},
    };
    start({"--workers", "2"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<pid_t> before = workersOf(server_->pid());
        ASSERT_EQ(before.size(), 2u);
        // Pages come once the killed ones have ended (a kill takes effect
        // a moment after it is sent), before or after they were replaced.
        for (size_t i = 0; i < c.killed; ++i) ::kill(before[i], SIGKILL);
        for (size_t i = 0; i < c.killed; ++i) EXPECT_TRUE(within(2s, [&] { return !running(before[i]); }));
        const auto replaced = [&] {
            const std::vector<pid_t> now = workersOf(server_->pid());
            size_t fresh = 0;
            for (pid_t p : now) fresh += std::find(before.begin(), before.end(), p) == before.end();
            return now.size() == 2 && fresh == c.killed;
        };
        if (!c.askAtOnce) {
            EXPECT_TRUE(within(2s, replaced));
        }
        for (int i = 0; i < 8; ++i) EXPECT_EQ(get("/").status, 200) << i;
        EXPECT_TRUE(within(2s, replaced));
    }
    EXPECT_TRUE(contains(readFile(err_), "ended while idle (signal 9")) << readFile(err_);
}

TEST_F(WorkerWatchTest, WhatAWorkerStartedEndsWithIt) {
    static const struct {
        const char* what;
        std::vector<std::string> options;
        const char* query;
        bool killWorker;  // the test kills the worker after the page
        int status;
    } cases[] = {
        {"killed at the page's deadline", {"--time-limit", "1"}, "&stuck=1", false, 500},
        {"died while idle", {}, "", true, 200},
        {"recycled after its page", {"--max-requests-per-worker", "1"}, "", false, 200},
    };
    const std::string pids = folder_.file("children");
    ::setenv("QV_TEST_CHILD_PIDS", pids.c_str(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(pids);
        std::vector<std::string> options{"--workers", "1"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        start(options);
        const pid_t worker = workersOf(server_->pid()).at(0);
        HttpReply r = get(std::string("/child.asp?driver=") + QV_CHILD_DRIVER + c.query);
        EXPECT_EQ(r.status, c.status) << r.body.substr(0, 400);
        std::vector<pid_t> children;
        {
            std::ifstream in(pids);
            for (pid_t p; in >> p;) children.push_back(p);
        }
        ASSERT_EQ(children.size(), 1u) << "the driver started no child";
        if (c.killWorker) ::kill(worker, SIGKILL);
        EXPECT_TRUE(within(3s, [&] { return !running(children[0]); })) << "child " << children[0] << " runs on";
        if (running(children[0])) ::kill(children[0], SIGKILL);
        EXPECT_EQ(get("/").status, 200);
        server_.reset();
    }
    ::unsetenv("QV_TEST_CHILD_PIDS");
}

}  // namespace
}  // namespace qv::testing
