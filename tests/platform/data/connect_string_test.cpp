// Password masking of connection strings and of texts that quote them.
#include <gtest/gtest.h>

#include "platform/data/connect_string.h"

namespace qv {
namespace {

TEST(ConnectString, MasksPasswords) {
    struct Case {
        const char* text;
        const char* masked;
    } cases[] = {
        {"Driver=SQLite3;Database=/x.db", "Driver=SQLite3;Database=/x.db"},
        {"Server=h;Uid=u;Pwd=s3cret;Port=5", "Server=h;Uid=u;Pwd=****;Port=5"},
        {"Server=h;PASSWORD=s3cret", "Server=h;PASSWORD=****"},
        {"pwd = s3cret ;Database=d", "pwd = ****;Database=d"},
        {"Pwd={se;cr}}et};Uid=u", "Pwd=****;Uid=u"},
        {"Pwd=", "Pwd=****"},
        {"Pwd=a;Password=b", "Pwd=****;Password=****"},
        // Keys that only end in the word are other attributes.
        {"OldPwd=x;XPassword=y", "OldPwd=x;XPassword=y"},
        // Free text quoting a connection string.
        {"cannot open 'Uid=u;Pwd=abc'", "cannot open 'Uid=u;Pwd=****"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(maskConnectString(c.text), c.masked);
    }
}

TEST(ConnectString, SecretsAreFoundAndMaskedInOtherText) {
    EXPECT_EQ(connectStringSecrets("Uid=u;Pwd={a}}b};Password=c d "), (std::vector<std::string>{"a}b", "c d"}));
    EXPECT_EQ(maskSecrets("lib /opt/hunter2.so for hunter2", {"hunter2"}), "lib /opt/****.so for ****");
}

}  // namespace
}  // namespace qv
