// `quorvel serve` on the sample site with its directory in the test LDAP
// server (scripts/slapd.sh loads it): the access checks of many concurrent
// requests over the process's one connection, and a directory that cannot
// be reached refusing rather than admitting.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "tests/http/http_client.h"
#include "tests/support/ldap_server.h"
#include "tests/support/run_quorvel.h"

namespace qv::testing {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class LdapServe : public ::testing::Test {
protected:
    // GTEST_SKIP returns from SetUp, so without a test server the lines below it and the test body
    // don't run.
    void SetUp() override {
        ldap_ = LdapServer::fromEnvironment();
        if (!ldap_) GTEST_SKIP() << "NOTICE: no test LDAP server (QV_LDAP_DIR); LDAP serve tests skipped";
        site_ = std::string(std::getenv("QV_SOURCE_DIR")) + "/site";
        // The process id keeps test processes that run side by side from sharing the file that
        // takes the server's error output.
        err_ = (fs::temp_directory_path() / ("qv-ldap-serve-" + std::to_string(getpid()))).string();
    }
    void TearDown() override { fs::remove(err_); }

    // The directory's address is a parameter, so that a test can point the server at a dead
    // address and keep everything else the same. The server gets four threads, as many as the
    // clients the concurrent test starts.
    std::vector<std::string> args(const std::string& url) const {
        return {"--root", site_, "--directory", url, "--directory-config", ldap_->config("site"),
                "--users", site_ + "/users.htpasswd", "--threads", "4"};
    }
    // Opens a connection of its own for each call and uses no fixture member, so several threads
    // can call it at once.
    static HttpReply get(int port, const std::string& target, const std::string& user, const std::string& password) {
        HttpConnection c(port);
        return c.request(requestText("GET", target, port, basicAuth(user, password) + "Connection: close\r\n"));
    }

    std::optional<LdapServer> ldap_;
    std::string site_, err_;
};

TEST_F(LdapServe, ConcurrentChecksShareOneConnection) {
    ServerProcess server(args(ldap_->url), err_);
    ASSERT_GT(server.port(), 0) << server.firstLine() << slurp(err_);
    struct Case {
        const char* user;
        const char* password;
        const char* tree;
        int status;
    } cases[] = {
        {"admin", "admin-demo", "Staff", 200},  // through Admins
        {"alice", "alice-demo", "Staff", 403},
        {"bob", "bob-demo", "Staff", 403},
        {"alice", "alice-demo", "Main", 200},  // no access list
    };
    // Four threads each ask every case five times, in a different order.
    std::vector<std::thread> threads;
    // One slot for each thread: a thread appends only to its own string, so no lock is needed, and
    // the strings are compared after the join.
    std::vector<std::string> failures(4);
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference and outlives them, since they are joined below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                for (int i = 0; i < 4; ++i) {
                    // Each thread starts at a different case: thread 1 asks 1, 2, 3, 0. Different
                    // users' checks thus overlap, and an answer handed to the wrong request shows
                    // as a wrong status.
                    const Case& c = cases[(i + t) % 4];
                    const HttpReply r = get(server.port(), std::string("/tree.asp?name=") + c.tree, c.user, c.password);
                    if (r.status != c.status) {
                        failures[t] += std::string(c.user) + " " + c.tree + ": " + std::to_string(r.status) + "\n";
                    }
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (const std::string& f : failures) EXPECT_EQ(f, "");
    EXPECT_EQ(server.stop(SIGTERM, std::chrono::seconds(5)), 0);
}

TEST_F(LdapServe, AnUnreachableDirectoryRefusesAndSaysWhy) {
    // The port is still expected to come up: the directory's failure has to show in the request
    // that needs it, not at the start.
    ServerProcess server(args("ldap://127.0.0.1:1/"), err_);
    ASSERT_GT(server.port(), 0) << server.firstLine() << slurp(err_);
    const HttpReply staff = get(server.port(), "/tree.asp?name=Staff", "admin", "admin-demo");
    EXPECT_EQ(staff.status, 500);
    EXPECT_TRUE(contains(staff.body, "<pre>Active Directory error '80070035'\nThe network path was not found. The "
                                     "directory server 'ldap://127.0.0.1:1/' cannot be reached: Can't contact LDAP server\n"))
        << staff.body;
    EXPECT_EQ(get(server.port(), "/tree.asp?name=Main", "bob", "bob-demo").status, 200) << "no list, no directory needed";
    EXPECT_EQ(server.stop(SIGTERM, std::chrono::seconds(5)), 0);
    // Read after the stop, so the error output searched here includes what the server wrote while
    // shutting down.
    const std::string password = slurp(ldap_->dir + "/reader-password");
    EXPECT_FALSE(contains(slurp(err_), password));
    EXPECT_FALSE(contains(staff.body, password));
}

}  // namespace
}  // namespace qv::testing
