// Quorvel.TreeCheck on files with each kind of problem: every finding with
// its exact line and message, not only the first; and a sound file with
// none.
#include "core/check/tree_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/core_errors.h"
#include "core/tree/rights_scrambler.h"
#include "core/tree/tree.h"
#include "platform/directory/directory_service.h"
#include "platform/directory/file_directory.h"
#include "tests/support/error_of.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The defaulted comparison covers line, severity and message, so two vectors of findings can be
// compared whole: an extra, missing or reordered finding fails a test just as a wrong text does.
struct Expected {
    int64_t line;
    std::string severity;
    std::string message;
    bool operator==(const Expected& o) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Expected; a failed comparison then prints findings like "2 error: the line has no level".
void PrintTo(const Expected& e, std::ostream* os) { *os << e.line << " " << e.severity << ": " << e.message; }

// 0;Root, then one line per level 1..deepest, each a level deeper.
std::string chainOfLevels(int deepest) {
    std::string text = "0;Root;\r\n";
    for (int level = 1; level <= deepest; ++level)
        text += std::to_string(level) + ";L" + std::to_string(level) + ";\r\n";
    return text;
}

class TreeCheckTest : public ::testing::Test {
protected:
    // Undoes what the trustee test sets. The directory is reached through a free function, not
    // through the fixture, so without this it would outlive the test that set it.
    void TearDown() override { setCurrentDirectory(nullptr); }

    std::string write(const std::string& name, const std::string& content) {
        testing::writeFile(dir_.file(name), content);
        return dir_.file(name);
    }

    // Checks `content` as a store of `dataSource` and returns the findings.
    std::vector<Expected> check(const std::string& content, const std::string& dataSource = "TEXT",
                                int32_t maxLineLength = 4096, bool trustees = false) {
        Ref<Tree> tree = make<Tree>();
        tree->setDataSource(dataSource);
        tree->setDomain("QUORVEL");
        tree->setPhysicalPath(write("store.txt", content));
        Ref<TreeCheck> checker = make<TreeCheck>();
        checker->setMaxLineLength(maxLineLength);
        checker->setCheckTrustees(trustees);
        Variant v(tree);
        // checkTree returns the number of findings. They are numbered from 1, hence the loop up to
        // and including count.
        const int32_t count = checker->checkTree(v);
        std::vector<Expected> out;
        for (int32_t i = 1; i <= count; ++i)
            out.push_back({int64_t(checker->line(i)), checker->severity(i), checker->message(i)});
        return out;
    }

    testing::TempFolder dir_{"qv-check"};
};

const char* const E = "error";
const char* const W = "warning";

TEST_F(TreeCheckTest, TextFilesReportEveryProblemWithItsLine) {
    // maxLineLength stands last with a default, so a case can leave it out; the case of the long
    // line sets it, to 20.
    struct Case {
        const char* name;
        std::string content;
        std::vector<Expected> findings;
        int32_t maxLineLength = 4096;
    };
    const std::vector<Case> cases = {
        {"sound file",
         "-1;Home;/default.htm;_top;\r\n0;Site map;;;;;;;;\r\n1;Products;/products/;main;;products;;YES;;\r\n"
         "2;Widgets;/products/widgets.htm;main;;;;;;\r\n1;Contact;mailto:info@example.com;main;;contact;;;;\r\n",
         {}},
        {"levels that are not numbers",
         "0;Root;\r\nx;A;\r\n1;B;\r\n;C;\r\n",
         {{2, E, "the level 'x' is not a number"}, {4, E, "the line has no level"}}},
        {"a jump of more than one level, twice",
         "0;Root;\r\n2;A;\r\n3;B;\r\n1;C;\r\n4;D;\r\n",
         {{2, E, "level 2 is more than one deeper than the line before it (level 0)"},
          {5, E, "level 4 is more than one deeper than the line before it (level 1)"}}},
        {"more than 100 levels", chainOfLevels(101), {{102, E, "level 101 is deeper than the deepest level, 100"}}},
        {"a back-link line after the first line",
         "0;Root;\r\n1;A;\r\n-1;Home;/;\r\n1;B;\r\n",
         {{3, E, "a back-link line (level -1) may only come first; here it ends the tree"}}},
        {"a second root",
         "0;Root;\r\n1;A;\r\n0;Other root;\r\n1;B;;\r\n",
         {{3, E,
           "level 0 is not below the root's level 0; here the tree ends and the lines from here on are not read"}}},
        {"a blank line before more lines",
         "0;Root;\r\n1;A;\r\n  \r\n1;B;\r\n",
         {{3, E, "a blank line ends the tree: the lines after it are not read"}}},
        {"blank lines at the end only", "0;Root;\r\n\r\n\r\n", {}},
        {"empty texts",
         "0;Root;\r\n1; ;/a;\r\n1\r\n",
         {{2, E, "the item has no text"}, {3, E, "the item has no text"}}},
        {"duplicate shortcuts",
         "0;Root;;;;home;\r\n1;A;;;;x;\r\n1;B;;;;x;\r\n1;C;;;;home;\r\n",
         {{3, E, "the shortcut 'x' is already used on line 2"},
          {4, E, "the shortcut 'home' is already used on line 1"}}},
        {"links that are not URLs or paths",
         "0;Root;http://;\r\n1;A;/a b.htm;\r\n1;B;C:\\menu\\x.htm;\r\n1;C;mailto:a@b.org;\r\n1;D;100%zz;\r\n"
         "1;E;../up.htm?q=1#top;\r\n1;F;https://example.org/;\r\n",
         {{1, E, "the link 'http://' is not a URL or a path"},
          {2, E, "the link '/a b.htm' is not a URL or a path"},
          {3, E, "the link 'C:\\menu\\x.htm' is not a URL or a path"},
          {5, E, "the link '100%zz' is not a URL or a path"}}},
        {"a back link that is not a link",
         "-1;Home;<home>;\r\n0;Root;\r\n",
         {{1, E, "the back link '<home>' is not a URL or a path"}}},
        {"lines longer than the limit",
         "0;Root;\r\n1;" + std::string(30, 'x') + ";\r\n1;short;\r\n",
         {{2, E, "the line is 33 bytes long, longer than the limit of 20"}},
         20},
        {"not UTF-8, reported once",
         "0;R\xe9sum\xe9;\r\n1;\xff;\r\n1;caf\xc3\xa9;\r\n",
         {{1, W, "the file is not valid UTF-8 (the first bad byte is on this line)"}}},
        {"an empty file", "", {{0, E, "the file holds no item"}}},
        {"a file of one back-link line", "-1;Home;/;\r\n", {{0, E, "the file holds no item"}}},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message; as the check below is an EXPECT, the remaining
        // cases still run.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check(c.content, "TEXT", c.maxLineLength), c.findings);
    }
}

TEST_F(TreeCheckTest, TrusteesMustBindInTheDirectory) {
    const std::string directory =
        write("directory.ini",
              "[WinNT://QUORVEL]\r\nClass=Domain\r\n[WinNT://QUORVEL/Staff]\r\nClass=Group\r\n"
              "[WinNT://QUORVEL/alice]\r\nClass=User\r\n");
    // The shared pointer takes over the loaded directory, which stays current for both checks
    // below until TearDown clears it.
    setCurrentDirectory(std::shared_ptr<const Directory>(FileDirectory::load(directory)));
    const std::string file = "0;Root;;;;;;;Staff,;\r\n1;A;;;;;;;alice,Nobody,;\r\n1;B;;;;;;;Nobody,OTHER/x,;\r\n";
    EXPECT_EQ(check(file, "TEXT", 4096, true),
              (std::vector<Expected>{{2, E, "the trustee 'Nobody' does not bind in the directory"},
                                     {3, E, "the trustee 'Nobody' does not bind in the directory"},
                                     {3, E, "the trustee 'OTHER/x' does not bind in the directory"}}));
    EXPECT_TRUE(check(file).empty()) << "trustees are checked only when asked";
}

TEST_F(TreeCheckTest, LegacyFilesReportCyclesAndUnreachableRecords) {
    // The same text serves as the Date of the header and as the key the Rights value is scrambled
    // with, so both uses must change together.
    const std::string key = "2002-03-04 10:11:12";
    const std::string file = "[HEADER]\r\nDate=" + key +
                             "\r\n"
                             "[LID0]\r\nText=Top\r\nChild=1\r\n"                        // lines 3-5
                             "[LID1]\r\nText=A\r\nSibling=2\r\nLabel=a\r\n"             // 6-9
                             "[LID2]\r\nText=B\r\nSibling=1\r\nChild=9\r\nLabel=a\r\n"  // 10-14
                             "[LID3]\r\nText=Lost\r\n"                                  // 15-16
                             "[LID4]\r\nUrl=/x y\r\nRights=" +
                             ScrambleRights("Staff,", key) + "\r\n";  // 17-19
    // The walk goes from LID0 to its child LID1, on to the sibling LID2, and from there back to
    // LID1, which closes the cycle. LID3 and LID4 are never reached. LID4 has no Text and a blank
    // in its Url, yet being unreachable is its one finding, so the contents of such records are
    // not checked.
    EXPECT_EQ(check(file, "QVE"),
              (std::vector<Expected>{{10, E, "the shortcut 'a' is already used on line 6"},
                                     {10, E, "the Sibling of LID2, LID1, is already in the tree: the records cycle"},
                                     {10, E, "the Child of LID2, LID9, does not exist"},
                                     {15, E, "the record LID3 is not reachable from the top record LID0"},
                                     {17, E, "the record LID4 is not reachable from the top record LID0"}}));
    // Without LID0 there is nowhere to start, so LID1 is not reported as unreachable; the missing
    // top record is the single finding.
    EXPECT_EQ(check("[HEADER]\r\nDate=x\r\n[LID1]\r\nText=A\r\n", "QVE"),
              (std::vector<Expected>{{0, E, "the file has no top record LID0"}}));
}

TEST_F(TreeCheckTest, AStoreThatCannotBeReadRaises1410) {
    Ref<Tree> tree = make<Tree>();
    // The path lies in the test's own folder and nothing writes the file, so reading it has to
    // fail.
    tree->setPhysicalPath(dir_.file("missing.txt"));
    Ref<TreeCheck> checker = make<TreeCheck>();
    Variant v(tree);
    Error e = testing::errorOf([&] { checker->checkTree(v); });
    EXPECT_EQ(e.code(), core_errors::kUnableToCheck.code);
    EXPECT_EQ(e.source(), "Quorvel.TreeCheck");
    // The cause of the failure follows this fixed part and is left open, so the description is
    // compared up to the length of the fixed part.
    const std::string fixed = " : unable to check '" + dir_.file("missing.txt") + "' (Error 1410) ";
    EXPECT_EQ(e.description().substr(0, fixed.size()), fixed);
    EXPECT_FALSE(fs::exists(dir_.file("missing.txt"))) << "a check never creates the file";
}

}  // namespace
}  // namespace qv
