// Logins of a running `quorvel serve` as an attacker tries them: guesses
// between someone else's logins, guesses in parallel, names told apart by
// the time of their refusal, a password hash that holds up other visitors,
// and verified credentials that outlive a change of the users file.
#include <crypt.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "tests/http/http_client.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"

namespace qv::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string site() { return std::string(std::getenv("QV_SOURCE_DIR")) + "/site"; }

std::string hashOf(const char* prefix, unsigned long count, const std::string& password) {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn(prefix, count, nullptr, 0, salt, sizeof salt)) return "";
    return crypt(password.c_str(), salt);
}

// A request for a static file with `authorization` (a whole header line).
HttpReply fetch(int port, uint32_t from, const std::string& authorization) {
    HttpConnection c(port, from);
    return c.request(requestText("GET", "/site.css", port, authorization + "Connection: close\r\n"));
}

class LoginServeTest : public ::testing::Test {
protected:
    void start(const std::string& users, std::vector<std::string> extra = {}) {
        users_ = folder_.file("users.htpasswd");
        std::ofstream(users_) << users;
        err_ = folder_.file("server.err");
        std::vector<std::string> args{"--root", site(), "--users", users_, "--workers", "1"};
        args.insert(args.end(), extra.begin(), extra.end());
        server_ = std::make_unique<ServerProcess>(args, err_);
        ASSERT_GT(server_->port(), 0) << server_->firstLine() << readFile(err_);
    }
    int port() const { return server_->port(); }
    std::string log() const { return readFile(err_); }

    TempFolder folder_{"qv-logins"};
    std::string users_, err_;
    std::unique_ptr<ServerProcess> server_;
};

// The sample site's users: two bcrypt hashes and a cheap SHA-512 crypt one.
std::string sampleUsers() { return readFile(site() + "/users.htpasswd"); }

TEST_F(LoginServeTest, GuessesAreCountedPerNameWhoeverElseLogsIn) {
    start(sampleUsers());
    const uint32_t from = 0x7f000005;
    // Guesses of admin's password between logins of bob, from one address:
    // bob's logins take back only bob's own attempts.
    std::vector<int> guesses;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(fetch(port(), from, basicAuth("bob", "bob-demo")).status, 200) << i;
        guesses.push_back(fetch(port(), from, basicAuth("admin", "guess" + std::to_string(i))).status);
    }
    EXPECT_EQ(guesses, (std::vector<int>{401, 401, 401, 401, 401, 429, 429, 429}));
    EXPECT_TRUE(contains(log(), "401 failed login for 'admin' from 127.0.0.5 (5 failed in a row from the address, 5 "
                                "for the name)"))
        << log();

    // Parallel guesses of one name from several addresses are counted as
    // they come, before their passwords are checked: five are checked.
    std::vector<std::future<int>> parallel;
    for (int i = 0; i < 20; ++i)
        parallel.push_back(std::async(std::launch::async, [this, i] {
            return fetch(port(), 0x7f000010 + uint32_t(i % 4), basicAuth("alice", "guess" + std::to_string(i))).status;
        }));
    std::map<int, int> statuses;
    for (auto& f : parallel) ++statuses[f.get()];
    EXPECT_EQ(statuses, (std::map<int, int>{{401, 5}, {429, 15}}));
}

TEST_F(LoginServeTest, ParallelRequestsWithOneHeaderShareOneCheck) {
    // A browser's parallel requests with credentials not yet verified (or
    // whose verification expired) are one attempt, not one each.
    start(sampleUsers());
    static const struct {
        const char* what;
        std::string authorization;
        int status;
    } cases[] = {
        {"the right password", basicAuth("alice", "alice-demo"), 200},
        {"a wrong one", basicAuth("admin", "wrong"), 401},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Connected first, then all sent within microseconds.
        std::vector<std::unique_ptr<HttpConnection>> connections;
        for (int i = 0; i < 16; ++i) connections.push_back(std::make_unique<HttpConnection>(port(), 0x7f000040));
        for (auto& conn : connections)
            conn->sendRaw(requestText("GET", "/site.css", port(), c.authorization + "Connection: close\r\n"));
        for (auto& conn : connections) EXPECT_EQ(conn->read().status, c.status);
    }
    // The wrong one counted once at most for each check that ran.
    EXPECT_EQ(fetch(port(), 0x7f000041, basicAuth("admin", "other")).status, 401);
    EXPECT_FALSE(contains(log(), "(5 failed in a row")) << log();
}

TEST_F(LoginServeTest, EveryRefusalTakesAsLongAsTheCostliestCheck) {
    // Mixed schemes (the sample's: bcrypt cost 8 for admin and alice, SHA-512
    // crypt for bob); no back-off, so that every attempt is checked.
    start(sampleUsers(), {"--login-attempts", "1000000"});
    static const struct {
        const char* what;
        std::string authorization;
    } cases[] = {
        {"bcrypt user", basicAuth("admin", "wrong")},
        {"other bcrypt user", basicAuth("alice", "wrong")},
        {"SHA-512 crypt user", basicAuth("bob", "wrong")},
        {"unknown name", basicAuth("mallory", "wrong")},
        {"unreadable credentials", "Authorization: Basic !!!\r\n"},
    };
    constexpr int kRounds = 20;
    std::vector<std::vector<double>> ms(std::size(cases));
    // Round after round through all cases, so that the machine's changing
    // load weighs on each alike.
    for (int round = 0; round < kRounds; ++round)
        for (size_t i = 0; i < std::size(cases); ++i) {
            HttpConnection c(port(), 0x7f000020);
            const std::string request = requestText("GET", "/site.css", port(), cases[i].authorization);
            const auto began = Clock::now();
            const int status = c.request(request).status;
            ms[i].push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
            ASSERT_EQ(status, 401) << cases[i].what;
        }
    // The costliest check of the file: one bcrypt of cost 8, timed here.
    std::vector<double> bcrypt;
    const std::string hash = hashOf("$2b$", 8, "x");
    for (int i = 0; i < 8; ++i) {
        const auto began = Clock::now();
        crypt("y", hash.c_str());
        bcrypt.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
    }
    // The fastest of each: what a check costs, without what a busy machine
    // adds at random. A name told apart by its time was 10 times faster
    // than the others; the margin leaves room for the noise.
    const auto fastest = [](std::vector<double> v) { return *std::min_element(v.begin(), v.end()); };
    std::vector<double> typical;
    for (const auto& m : ms) typical.push_back(fastest(m));
    const double slowest = *std::max_element(typical.begin(), typical.end());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_GT(typical[i], 0.6 * slowest) << typical[i] << " ms against " << slowest << " ms";
        EXPECT_GT(typical[i], 0.6 * fastest(bcrypt)) << typical[i] << " ms against a bcrypt of " << fastest(bcrypt);
    }
}

TEST_F(LoginServeTest, APasswordHashDoesNotHoldUpOtherVisitors) {
    // One event loop; a hash that costs a quarter of a second or more.
    start("admin:" + hashOf("$2b$", 12, "admin-demo") + "\n", {"--threads", "1", "--login-attempts", "1000"});
    std::vector<std::future<int>> logins;
    for (int i = 0; i < 4; ++i)
        logins.push_back(std::async(std::launch::async, [this] {
            return fetch(port(), 0x7f000030, basicAuth("admin", "wrong")).status;
        }));
    std::this_thread::sleep_for(50ms);
    const auto began = Clock::now();
    EXPECT_EQ(fetch(port(), 0x7f000031, "").status, 200);
    const auto took = Clock::now() - began;
    for (auto& l : logins) EXPECT_EQ(l.get(), 401);
    const auto all = Clock::now() - began;
    // The visitor was answered while the four hashes ran (two at a time).
    EXPECT_LT(took, all / 3) << std::chrono::duration<double, std::milli>(took).count() << " ms of "
                             << std::chrono::duration<double, std::milli>(all).count();
}

TEST_F(LoginServeTest, AStopAnswersTheLoginsBeingChecked) {
    // SIGTERM while slow hashes are queued: each waiting visitor gets its
    // answer and the server ends cleanly.
    start("admin:" + hashOf("$2b$", 12, "admin-demo") + "\n", {"--login-attempts", "1000"});
    std::vector<std::future<int>> logins;
    for (int i = 0; i < 6; ++i)
        logins.push_back(std::async(std::launch::async, [this, i] {
            return fetch(port(), 0x7f000050, basicAuth("admin", i % 2 ? "admin-demo" : "wrong")).status;
        }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(server_->stop(SIGTERM, 20s), 0) << log();
    for (size_t i = 0; i < logins.size(); ++i) EXPECT_EQ(logins[i].get(), i % 2 ? 200 : 401) << i;
}

TEST_F(LoginServeTest, VerifiedCredentialsAreForgottenWhenTheUsersFileChanges) {
    const std::string alice = "alice:" + hashOf("$2b$", 8, "first") + "\n";
    start(alice + "bob:" + hashOf("$6$", 5000, "bob-demo") + "\n");
    EXPECT_EQ(fetch(port(), 0, basicAuth("alice", "first")).status, 200);
    EXPECT_EQ(fetch(port(), 0, basicAuth("alice", "first")).status, 200);  // from the cache
    // A reload of the same file keeps them; a changed password does not.
    const auto reloaded = [&](size_t times) {
        for (int i = 0; i < 100; ++i) {
            size_t seen = 0;
            for (size_t at = log().find("reloaded the users file"); at != std::string::npos;
                 at = log().find("reloaded the users file", at + 1))
                ++seen;
            if (seen >= times) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    };
    ::kill(server_->pid(), SIGHUP);
    ASSERT_TRUE(reloaded(1)) << log();
    EXPECT_EQ(fetch(port(), 0, basicAuth("alice", "first")).status, 200);
    std::ofstream(users_) << "alice:" + hashOf("$2b$", 8, "second") + "\n";
    ::kill(server_->pid(), SIGHUP);
    ASSERT_TRUE(reloaded(2)) << log();
    EXPECT_EQ(fetch(port(), 0, basicAuth("alice", "first")).status, 401);
    EXPECT_EQ(fetch(port(), 0, basicAuth("bob", "bob-demo")).status, 401);
    EXPECT_EQ(fetch(port(), 0, basicAuth("alice", "second")).status, 200);
}

}  // namespace
}  // namespace qv::testing
