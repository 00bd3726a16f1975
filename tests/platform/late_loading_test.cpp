// The system libraries loaded on first use: a library or a function that is
// missing gives its library's own error, never a crash or a half-bound
// table.
#include <gtest/gtest.h>

#include "platform/data/data_errors.h"
#include "platform/data/odbc_library.h"
#include "platform/directory/directory_errors.h"
#include "platform/directory/ldap_library.h"
#include "platform/shared_library.h"
#include "tests/support/expect_error.h"

namespace qv {
namespace {

constexpr const char* kMissing = "libqv-missing-for-tests.so.7";

TEST(SharedLibrary, ResolvesEveryNamedSymbolInOrder) {
    const char* const names[] = {"strlen", "memcpy", nullptr};
    SharedLibrary libc("libc.so.6", names);
    ASSERT_TRUE(libc.ok()) << libc.failure();
    EXPECT_EQ(libc.failure(), "");
    auto length = reinterpret_cast<size_t (*)(const char*)>(libc.entry(0));
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("quorvel"), 7u);
    EXPECT_NE(libc.entry(1), nullptr);
    EXPECT_EQ(libc.entry(2), nullptr);
}

TEST(SharedLibrary, SaysWhichLibraryOrSymbolIsMissing) {
    const char* const names[] = {"strlen", "qv_no_such_function", "memcpy", nullptr};
    SharedLibrary partial("libc.so.6", names);
    EXPECT_FALSE(partial.ok());
    EXPECT_EQ(partial.failure(), "libc.so.6 has no symbol qv_no_such_function");
    // Nothing of a library that failed is reachable.
    EXPECT_EQ(partial.entry(0), nullptr);

    SharedLibrary absent(kMissing, names);
    EXPECT_FALSE(absent.ok());
    EXPECT_EQ(absent.failure(),
              std::string(kMissing) + ": cannot open shared object file: No such file or directory");
    EXPECT_EQ(absent.entry(0), nullptr);
}

TEST(LateLoading, MissingDriverManagerFailsConnectionOpen) {
    testing::expectError([] { odbc::loadDriverManager(kMissing); }, data_errors::kDriver, "ADODB.Connection",
                         "Open failed: the ODBC driver manager '" + std::string(kMissing) +
                             "' cannot be loaded: " + kMissing +
                             ": cannot open shared object file: No such file or directory");
    // A library that lacks one of the functions is refused whole.
    testing::expectError([] { odbc::loadDriverManager("libc.so.6"); }, data_errors::kDriver, "ADODB.Connection",
                         "Open failed: the ODBC driver manager 'libc.so.6' cannot be loaded: libc.so.6 has no "
                         "symbol SQLAllocHandle");
}

TEST(LateLoading, MissingLdapClientIsAModuleNotFound) {
    testing::expectError([] { ldap_library::load(kMissing); }, directory_errors::kModuleNotFound,
                         std::string(directory_errors::kSource),
                         "The specified module could not be found. The LDAP client library '" +
                             std::string(kMissing) + "' cannot be loaded: " + kMissing +
                             ": cannot open shared object file: No such file or directory");
    EXPECT_EQ(directory_errors::kModuleNotFound, 0x8007007Eu);
}

TEST(LateLoading, InstalledLibrariesLoadWhole) {
    // The build's own libraries have every function the layers call.
    EXPECT_NO_THROW(odbc::loadDriverManager(QV_ODBC_LIBRARY));
    EXPECT_NO_THROW(ldap_library::load(QV_LDAP_LIBRARY));
}

}  // namespace
}  // namespace qv
