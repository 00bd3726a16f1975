// The LDAP directory while its server fails: stopped in the middle of a run
// and started again, and paused so that it answers nothing within the
// time-out. Stops and pauses the shared test server, so CTest runs it alone.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/directory/directory_errors.h"
#include "platform/directory/ldap_directory.h"
#include "tests/support/error_of.h"
#include "tests/support/ldap_server.h"

namespace qv {
namespace {

using testing::errorOf;

class LdapFaults : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = testing::LdapServer::fromEnvironment();
        if (!server_) GTEST_SKIP() << "NOTICE: no test LDAP server (QV_LDAP_DIR); LDAP fault tests skipped";
        // GTEST_SKIP returns from SetUp, so without a server directory_ stays null. The test body
        // is then not run and does not touch it.
        directory_ = std::make_unique<LdapDirectory>(LdapConfig::load(server_->url, server_->config("rfc2307bis")));
    }
    // Folds three outcomes into two: a member gives true, while a non-member and a question that
    // gets no answer both give false. A false therefore only tells something next to a true from
    // the same directory, which is why both tests ask once before they disturb the server.
    bool granted() const { return directory_->isNestedMember("WinNT://CORP/Level3", "WinNT://CORP/deep").value_or(false); }

    std::optional<testing::LdapServer> server_;
    std::unique_ptr<LdapDirectory> directory_;
};

TEST_F(LdapFaults, AServerThatStopsAndComesBack) {
    ASSERT_TRUE(granted());
    ASSERT_TRUE(server_->halt());
    const Error e = errorOf([&] { directory_->bind("WinNT://CORP/deep"); });
    EXPECT_EQ(e.code(), directory_errors::kPathNotFound);
    EXPECT_EQ(e.description(), "The network path was not found. The directory server '" + server_->url +
                                   "' cannot be reached: Can't contact LDAP server");
    EXPECT_FALSE(granted()) << "an unreachable directory refuses";
    ASSERT_TRUE(server_->resume());
    EXPECT_TRUE(granted()) << "the same directory works again";
    EXPECT_EQ(directory_->bind("WinNT://CORP/deep")->adsPath(), "WinNT://CORP/deep");
    // The first granted() opened connection 1 and the one after resume() opened connection 2,
    // which the bind then reused. The attempts that failed while the server was halted add nothing
    // to the count.
    EXPECT_EQ(directory_->connectCount(), 2) << "one connection, opened again once";
}

TEST_F(LdapFaults, ASlowServerIsGivenUpAfterTheTimeOut) {
    ASSERT_TRUE(granted());  // connected before the server stops answering
    ASSERT_TRUE(server_->pause());
    const auto start = std::chrono::steady_clock::now();
    const Error e = errorOf([&] { directory_->bind("WinNT://CORP/jdoe"); });
    // Read before unpause(), so the figure covers the waiting bind alone. The checks follow once
    // the shared server is running again.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    server_->unpause();
    EXPECT_EQ(e.code(), directory_errors::kPathNotFound);
    EXPECT_EQ(e.description(), "The network path was not found. The directory server '" + server_->url +
                                   "' cannot be reached: no answer within 2 s");
    // A single wait of 2 s fits between the bounds, with 0.1 s of slack below it; three waits in a
    // row (6 s) would not.
    EXPECT_GE(seconds, 1.9);
    EXPECT_LT(seconds, 4.5) << "the configured 2 s, not the system's default";
    EXPECT_TRUE(granted()) << "answers again once the server does";
}

}  // namespace
}  // namespace qv
