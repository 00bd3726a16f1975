// The text store, the registry and the access checks driven by real pages.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/file_helpers.h"
#include "tests/support/run_quorvel.h"
#include "tests/support/temp_folder.h"

namespace qv::testing {
namespace {

namespace fs = std::filesystem;

// The paths are relative, so this runs from the source folder. Being an administrator does not
// open Main: CORP\root gets admin:true and is still denied, while jdoe gets in.
TEST(StorePages, RegistryAndAccessChecksThroughTheDirectory) {
    struct Case {
        const char* user;
        const char* out;
    } cases[] = {
        {"CORP\\jdoe", "2|CORP|admin:false|CORP/jdoe|Main:Site map>Products|Open:Site map>Products"},
        {"asmith", "2|CORP|admin:false|asmith|Main:denied|Open:Site map>Products"},
        {"CORP\\root", "2|CORP|admin:true|CORP/root|Main:denied|Open:Site map>Products"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        // The quotes keep the backslash of a name such as CORP\jdoe from being taken as an escape
        // on the command line.
        Outcome r = runQuorvel(std::string("page site/registry.asp --directory site/directory.ini --query 'user=") +
                               c.user + "'");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.out);
    }
    // Without a directory every bind fails: the directory's error reaches
    // the page for a list that needs it.
    Outcome none = runQuorvel("page site/registry.asp --query user=jdoe");
    EXPECT_EQ(none.status, 1);
    // Only the code is looked for, so the wording around it may change.
    EXPECT_NE(none.err.find("80070035"), std::string::npos) << none.err;
}

TEST(StorePages, LoadsFromAnItemAndByShortcut) {
    Outcome r = runQuorvel("page site/walk.asp");
    // Checked before the output, so that a script failure shows its message first.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "Products|2|1|1|2|Contact|4");
}

// Runs on a copy, because the upload overwrites menus/main.txt. The copy keeps the site's layout,
// so that /menus/main.txt leads to the copied file.
TEST(StorePages, ExchangeWithAnHttpClient) {
    TempFolder folder("qv-exchange");
    const fs::path work = folder.path();
    fs::create_directories(work / "menus");
    fs::copy_file("site/exchange.asp", work / "exchange.asp");
    fs::copy_file("site/menus/main.txt", work / "menus/main.txt");
    // Without a body the page answers with the stored file, byte for byte.
    Outcome down = runQuorvel("page '" + (work / "exchange.asp").string() + "' --query file=/menus/main.txt");
    EXPECT_EQ(down.err, "");
    EXPECT_EQ(down.out, readFile("site/menus/main.txt"));

    // The CRLF line ends and runs of empty fields are deliberate input: the stored file must equal
    // this text exactly, so a save that tidied either would fail.
    const std::string edited = "-1;Home;/;_top;\r\n0;New root;;;;;;;;\r\n1;Leaf;/leaf.htm;;;;;;;\r\n";
    writeFile((work / "body.txt").string(), edited);
    Outcome up = runQuorvel("page '" + (work / "exchange.asp").string() + "' --query file=/menus/main.txt --body-file '" +
                            (work / "body.txt").string() + "'");
    EXPECT_EQ(up.err, "");
    EXPECT_EQ(up.out, "false|2|True") << "loadItemsFromString always answers false";
    EXPECT_EQ(readFile((work / "menus/main.txt").string()), edited);
    // Counts what the upload left in the folder: main.txt alone gives 1, and any leftover beside
    // it would give 2.
    size_t files = 0;
    for (auto& e : fs::directory_iterator(work / "menus")) files += e.is_regular_file();
    EXPECT_EQ(files, 1u) << "the temporary file is gone";
}

}  // namespace
}  // namespace qv::testing
