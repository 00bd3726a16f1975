// The login checks: what an unknown user's password is checked against,
// and the back-off of failed logins per address.
#include <crypt.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/basic_auth.h"
#include "host/login_guard.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Checks how costly a failed login is made, with password files of known hashes and with a guard
// that is handed its times. The first test writes users hashed by hashOf, loads them with
// BasicAuth and looks at the hash kept for unknown names. The second feeds LoginGuard failures at
// a fixed time point, so it never sleeps. hashOf passes no random bytes, so libcrypt draws the
// salt itself and hashes differ from run to run; the tests therefore compare only their
// beginnings.
std::string hashOf(const char* prefix, unsigned long count, const char* password) {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    EXPECT_NE(crypt_gensalt_rn(prefix, count, nullptr, 0, salt, sizeof salt), nullptr);
    return crypt(password, salt);
}

TEST(BasicAuthDummy, UnknownUsersCostWhatTheCostliestHashCosts) {
    const std::string bcrypt5 = hashOf("$2b$", 5, "a"), bcrypt9 = hashOf("$2b$", 9, "b");
    const std::string sha = hashOf("$6$", 1000, "c");
    static const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> users;  // hash, password
        const char* dummyStarts;
    } cases[] = {
        {"bcrypt of two costs", {{bcrypt5, "a"}, {bcrypt9, "b"}}, "$2b$09$"},
        {"bcrypt beside cheap SHA-512", {{sha, "c"}, {bcrypt9, "b"}}, "$2b$09$"},
        {"SHA-512 with its rounds", {{sha, "c"}}, "$6$rounds=1000$"},
    };
    fs::path file = fs::temp_directory_path() / ("qv-users-" + std::to_string(getpid()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::ofstream out(file);
            int n = 0;
            for (const auto& [hash, password] : c.users) out << "user" << n++ << ":" << hash << "\n";
        }
        auto auth = BasicAuth::load(file.string());
        EXPECT_EQ(auth->dummyHash().rfind(c.dummyStarts, 0), 0u) << auth->dummyHash();
        EXPECT_FALSE(auth->verify("nobody", "a"));
        // Each user's own hash decides, whatever the others' schemes.
        for (size_t i = 0; i < c.users.size(); ++i) {
            const std::string user = "user" + std::to_string(i);
            EXPECT_TRUE(auth->verify(user, c.users[i].second)) << user;
            EXPECT_FALSE(auth->verify(user, "wrong")) << user;
            EXPECT_FALSE(auth->verify(user, c.users[i].second + std::string(1, '\0') + "x")) << user;
        }
        for (size_t i = 1; i < c.users.size(); ++i)
            EXPECT_FALSE(auth->verify("user0", c.users[i].second));
    }
    fs::remove(file);
}

TEST(LoginGuard, BacksOffPerAddressAndPerNameFromTheLastFreeFailure) {
    using namespace std::chrono;
    const auto t0 = LoginGuard::Clock::time_point{} + hours(100);
    // Each attempt from one address for one name, made as soon as the last
    // wait allows: the failures so far and the wait after it.
    LoginGuard guard(3, seconds(10));
    static const struct {
        unsigned failures;
        long long wait;
    } steps[] = {{1, 0}, {2, 0}, {3, 1}, {4, 2}, {5, 4}, {6, 8}, {7, 10}, {8, 10}};
    auto now = t0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.failures);
        LoginGuard::Reservation r = guard.reserve("10.0.0.1", "admin", now);
        EXPECT_EQ(r.wait.count(), 0);
        EXPECT_EQ(r.addressFailures, s.failures);
        EXPECT_EQ(r.nameFailures, s.failures);
        // Refused unchecked, and not counted, while it waits: from the
        // address for any name, and for the name from any address.
        if (s.wait > 0) {
            EXPECT_EQ(guard.reserve("10.0.0.1", "bob", now).wait.count(), s.wait);
            EXPECT_EQ(guard.reserve("10.0.0.9", "admin", now).wait.count(), s.wait);
        }
        now += seconds(s.wait);
    }
    EXPECT_EQ(guard.reserve("10.0.0.2", "bob", now).wait.count(), 0);
}

TEST(LoginGuard, ASuccessTakesBackOnlyItsOwnNamesFailures) {
    using namespace std::chrono;
    const auto t0 = LoginGuard::Clock::time_point{} + hours(100);
    LoginGuard guard(5, seconds(60));
    // Guesses for admin between logins of bob from the same address.
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(guard.reserve("10.0.0.1", "admin", t0).addressFailures, unsigned(i));
        LoginGuard::Reservation bob = guard.reserve("10.0.0.1", "bob", t0);
        EXPECT_EQ(bob.wait.count(), 0) << i;
        guard.succeeded("10.0.0.1", "bob", t0);
    }
    // Bob's successes took back only bob's attempts: admin's fifth guess
    // reaches the threshold.
    EXPECT_EQ(guard.reserve("10.0.0.1", "admin", t0).addressFailures, 5u);
    EXPECT_GT(guard.reserve("10.0.0.1", "bob", t0).wait.count(), 0);
    EXPECT_GT(guard.reserve("10.0.0.7", "admin", t0).wait.count(), 0);
    // A success of admin clears the name and its failures from the address.
    guard.succeeded("10.0.0.1", "admin", t0);
    EXPECT_EQ(guard.reserve("10.0.0.1", "admin", t0).addressFailures, 1u);
    EXPECT_EQ(guard.reserve("10.0.0.7", "admin", t0).nameFailures, 2u);
}

TEST(LoginGuard, ReservationsInParallelCountBeforeTheirOutcome) {
    LoginGuard guard(5, std::chrono::seconds(60));
    const auto t0 = LoginGuard::Clock::time_point{} + std::chrono::hours(100);
    int admitted = 0;
    for (int i = 0; i < 20; ++i) admitted += guard.reserve("10.0.0.1", "admin", t0).wait.count() == 0;
    EXPECT_EQ(admitted, 5);
}

TEST(LoginGuard, AFloodOfOthersDoesNotEvictAHeldBackEntryAndCountsAreForgotten) {
    using namespace std::chrono;
    const auto t0 = LoginGuard::Clock::time_point{} + hours(100);
    LoginGuard guard(2, seconds(60), 100);
    guard.reserve("10.0.0.1", "admin", t0);
    guard.reserve("10.0.0.1", "admin", t0);
    ASSERT_GT(guard.reserve("10.0.0.1", "admin", t0).wait.count(), 0);
    // Failures from 10,050 other addresses with as many names.
    for (int i = 0; i < 10050; ++i)
        guard.reserve("192.0." + std::to_string(i / 250) + "." + std::to_string(i % 250), "u" + std::to_string(i),
                      t0 + milliseconds(500));
    EXPECT_GT(guard.reserve("10.0.0.1", "x", t0 + milliseconds(500)).wait.count(), 0);
    EXPECT_GT(guard.reserve("10.0.0.9", "admin", t0 + milliseconds(500)).wait.count(), 0);
    // The table stayed bounded: the early ones of the flood were dropped.
    EXPECT_EQ(guard.reserve("192.0.0.0", "u0", t0 + seconds(2)).addressFailures, 1u);
    // An hour after its last failure a count is forgotten.
    EXPECT_EQ(guard.reserve("10.0.0.1", "admin", t0 + minutes(62)).addressFailures, 1u);
}

}  // namespace
}  // namespace qv
