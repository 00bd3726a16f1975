// The canonical names of stores: every spelling of one store gives one
// identity, and what tells stores apart gives another.
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/tree/store_identity.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"

namespace qv {
namespace {

// Takes the identity of the plain path as the reference, then reaches the same file through a
// symbolic link and through dotted paths; each must resolve to that same string.
TEST(StoreIdentity, AFileIsNamedByItsRealPath) {
    qv::testing::TempFolder folder("qv-identity");
    const std::string real = folder.file("main.txt");
    qv::testing::writeFile(real, "0;Root");
    ASSERT_EQ(::symlink(real.c_str(), folder.file("link.txt").c_str()), 0);
    const std::string identity = fileStoreIdentity(real);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the slash after the colon shows that the path is absolute.
    EXPECT_EQ(identity.rfind("file:/", 0), 0u) << identity;
    EXPECT_EQ(fileStoreIdentity(folder.file("link.txt")), identity);
    EXPECT_EQ(fileStoreIdentity(folder.path() + "/./main.txt"), identity);
    // Leaves the folder and enters it again by its last component: for a folder /tmp/x the path is
    // /tmp/x/../x/main.txt.
    EXPECT_EQ(fileStoreIdentity(folder.path() + "/../" + folder.path().substr(folder.path().rfind('/') + 1) +
                                "/main.txt"),
              identity);
    // A file that does not exist yet: its folder's real path and its name.
    EXPECT_EQ(fileStoreIdentity(folder.path() + "/./new.txt"), "file:" + folder.file("new.txt"));
    EXPECT_NE(fileStoreIdentity(folder.file("new.txt")), identity);
}

// Credentials must not reach the identity. The checks are plain substring searches, so the server,
// database and table names used here must not contain "web" or "secret" themselves.
TEST(StoreIdentity, ADatabaseTreeIsNamedByItsDatabaseAndTable) {
    const std::string pg = "Driver={PostgreSQL Unicode};Server=db.example;Port=5432;Database=site;Uid=web;Pwd=secret";
    const std::string identity = databaseStoreIdentity(pg, "SELECT * FROM menu ORDER BY QVITEMID");
    EXPECT_EQ(identity.find("secret"), std::string::npos);
    EXPECT_EQ(identity.find("web"), std::string::npos);
    struct Case {
        const char* what;
        std::string connect, select;
        // Whether the row must give the identity computed above. Unquoted MENU matches menu, as
        // PostgreSQL folds unquoted names, while quoted "Menu" keeps its capital and names another
        // table.
        bool same;
    } cases[] = {
        {"other credentials and options", "DRIVER={postgresql unicode}; SERVER=DB.example;PORT=5432;DATABASE=site;UID=admin;PWD=x;SSLmode=require",
         "select QVLEVEL, QVTEXT from MENU where 1=1", true},
        {"another table", pg, "SELECT * FROM menu_fr", false},
        {"a quoted name keeps its case", pg, "SELECT * FROM \"Menu\"", false},
        {"another database", "Driver={PostgreSQL Unicode};Server=db.example;Port=5432;Database=other", "SELECT * FROM menu", false},
        {"another server", "Driver={PostgreSQL Unicode};Server=db2.example;Port=5432;Database=site", "SELECT * FROM menu", false},
        {"another port", "Driver={PostgreSQL Unicode};Server=db.example;Port=5433;Database=site", "SELECT * FROM menu", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Comparing the equality with the flag lets one loop check both outcomes; a failure prints
        // only true or false, so the trace above names the row.
        EXPECT_EQ(databaseStoreIdentity(c.connect, c.select) == identity, c.same);
    }
}

// Both calls pass the same query, so only the spelling of the database path could make the results
// differ. An empty file is enough, since the link just needs a target to resolve to.
TEST(StoreIdentity, ASqliteDatabaseIsNamedByItsFile) {
    qv::testing::TempFolder folder("qv-identity");
    qv::testing::writeFile(folder.file("menu.db"), "");
    ASSERT_EQ(::symlink(folder.file("menu.db").c_str(), folder.file("alias.db").c_str()), 0);
    const std::string query = "SELECT * FROM menu";
    EXPECT_EQ(databaseStoreIdentity("Driver=SQLite3;Database=" + folder.file("alias.db"), query),
              databaseStoreIdentity("Driver=SQLite3;Database=" + folder.path() + "/./menu.db", query));
}

TEST(StoreIdentity, NumbersTellIdentitiesApart) {
    EXPECT_NE(identityNumber("file:/a"), identityNumber("file:/b"));
    // Equal text must give an equal number on a repeated call, so the number cannot depend on
    // anything that changes between calls.
    EXPECT_EQ(identityNumber("file:/a"), identityNumber("file:/a"));
}

}  // namespace
}  // namespace qv
