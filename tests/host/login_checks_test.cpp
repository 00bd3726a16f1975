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
    // For bcrypt the count is a power of two: 5 means 32 rounds and 9 means 512. For SHA-512 below
    // it is the number of rounds itself, so 1000 there is still cheaper than 9 here.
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
            // The inner block closes the stream before the file is loaded, and opening it again
            // empties what the previous case wrote.
            std::ofstream out(file);
            int n = 0;
            for (const auto& [hash, password] : c.users) out << "user" << n++ << ":" << hash << "\n";
        }
        auto auth = BasicAuth::load(file.string());
        // rfind with position 0 can match only at the very start, so a result of 0 means "begins
        // with".
        EXPECT_EQ(auth->dummyHash().rfind(c.dummyStarts, 0), 0u) << auth->dummyHash();
        EXPECT_FALSE(auth->verify("nobody", "a"));
        EXPECT_TRUE(auth->verify("user0", c.users[0].second));
        EXPECT_FALSE(auth->verify("user0", "wrong"));
    }
    fs::remove(file);
}

TEST(LoginGuard, BacksOffExponentiallyPerAddressAndForgetsOnSuccess) {
    using namespace std::chrono;
    // Three failures are free. The fourth costs 1 second and each further one doubles that, until
    // the eighth would cost 16 and is held at the limit of 10.
    LoginGuard guard(3, seconds(10));
    const auto t0 = LoginGuard::Clock::time_point{} + hours(1);
    static const struct {
        int failuresSoFar;
        long long wait;  // seconds, right after that failure
    } steps[] = {{1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 2}, {6, 4}, {7, 8}, {8, 10}, {9, 10}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.failuresSoFar);
        EXPECT_EQ(guard.failed("10.0.0.1", t0), unsigned(s.failuresSoFar));
        EXPECT_EQ(guard.waitFor("10.0.0.1", t0).count(), s.wait);
    }
    EXPECT_EQ(guard.waitFor("10.0.0.1", t0 + seconds(10)).count(), 0);
    EXPECT_EQ(guard.waitFor("10.0.0.2", t0).count(), 0);
    guard.succeeded("10.0.0.1");
    EXPECT_EQ(guard.waitFor("10.0.0.1", t0).count(), 0);
    // Success cleared the count, so the next failure is number 1 again and not 10.
    EXPECT_EQ(guard.failed("10.0.0.1", t0), 1u);

    // The table keeps only the most recently failing addresses.
    LoginGuard small(0, seconds(60), 2);
    // No failure is free here, so a single one already gives a wait; a wait of 0 then means that
    // the address was dropped.
    small.failed("a", t0);
    small.failed("b", t0);
    // This second failure makes "a" more recent than "b"; without it "a" would be the oldest when
    // "c" needs room in the table of two.
    small.failed("a", t0);
    small.failed("c", t0);  // "b" goes
    EXPECT_GT(small.waitFor("a", t0).count(), 0);
    EXPECT_EQ(small.waitFor("b", t0).count(), 0);
    EXPECT_GT(small.waitFor("c", t0).count(), 0);
}

}  // namespace
}  // namespace qv
