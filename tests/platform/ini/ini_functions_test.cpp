/*
 * Writes small INI files to a temporary folder and reads them back by path through the free
 * functions and IniFile::load. The main concern is what a caller gets when there is nothing to
 * read: the functions turn a missing file, a folder or a missing section into the default or an
 * empty result, while load() reports an unreadable path as nullopt. Long values, lists and
 * sections must come back whole.
 */
#include "platform/ini/ini_functions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ini/ini_file.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"

namespace qv {
namespace {

// Each test gets a folder of its own for the files it writes.
class IniFunctionsTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = folder_.file(name);
        qv::testing::writeFile(path, bytes);
        return path;
    }
    qv::testing::TempFolder folder_{"qv-ini"};
    // Has to stay below folder_: members are initialised in the order they are declared, and this
    // one reads the path of the folder object.
    const std::string dir_ = folder_.path();
};

TEST_F(IniFunctionsTest, GetIniStringTable) {
    const std::string path = write("quorvel.ini",
                                   "[_Global]\r\nDomain=CORP\r\nACL=Admins,\r\n"
                                   "[Main]\r\nDataSource=\r\nTreeType = \"MENU\" \r\nDescription=  \r\n");
    struct Case {
        const char* what;
        std::string file;
        const char* section;
        const char* key;
        // Returned when the file, section or key is missing, and also when the key is there but
        // its value is empty.
        const char* def;
        std::string expected;
    };
    // An empty value counts as missing here, unlike in IniFile::value(): "DataSource=" with the
    // default QVE gives QVE. Values from the file lose their blanks and quotes, but the default is
    // handed back as given, so " a b  " keeps its blanks.
    const Case cases[] = {
        {"value found", path, "_Global", "Domain", "", "CORP"},
        {"names without regard to case", path, "_GLOBAL", "acl", "", "Admins,"},
        {"quotes and blanks removed", path, "Main", "TreeType", "TREE", "MENU"},
        {"empty value gives the default", path, "Main", "DataSource", "QVE", "QVE"},
        {"blank value gives the default", path, "Main", "Description", "none", "none"},
        {"missing key gives the default", path, "Main", "FilePathName", "", ""},
        {"missing section gives the default", path, "Other", "Domain", "x", "x"},
        {"default returned unchanged", path, "Main", "Missing", " a b  ", " a b  "},
        {"missing file gives the default", dir_ + "/none.ini", "_Global", "Domain", "dflt", "dflt"},
        {"a folder gives the default", dir_, "_Global", "Domain", "dflt", "dflt"},
        {"empty path gives the default", "", "_Global", "Domain", "dflt", "dflt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GetIniString(c.file, c.section, c.key, c.def), c.expected);
    }
}

TEST_F(IniFunctionsTest, GetIniStringLongValue) {
    const std::string value(5000, 'x');
    const std::string path = write("long.ini", "[s]\nk=" + value + "\n");
    EXPECT_EQ(GetIniString(path, "s", "k", ""), value);
}

TEST_F(IniFunctionsTest, GetIniSectionNamesTable) {
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    // A + follows each name, the last one included, and a + inside a name is not escaped. So
    // sections a and b give "a+b+", and so does the single section [a+b].
    const Case cases[] = {
        {"two sections", "[a]\nk=v\n[b]\n", "a+b+"},
        {"duplicates in file order", "[_Global]\n[Main]\n[main]\n", "_Global+Main+main+"},
        {"no section", "k=v\n;[x]\n", ""},
        {"empty file", "", ""},
        {"a name with + stays whole", "[a+b]\n", "a+b+"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter gives each case a file of its own, so no case can read the text of the one
        // before.
        EXPECT_EQ(GetIniSectionNames(write("names" + std::to_string(n++) + ".ini", c.text)), c.expected);
    }
    EXPECT_EQ(GetIniSectionNames(dir_ + "/missing.ini"), "");
    EXPECT_EQ(GetIniSectionNames(dir_), "");
}

TEST_F(IniFunctionsTest, GetIniSectionNamesBeyondTheOldBuffer) {
    std::string text;
    std::string expected;
    // The list itself is measured, with its + signs. Names take 24, 25 or 26 characters with the
    // sign, so the loop ends after 162 sections at 4,102 characters.
    for (int i = 0; expected.size() <= 4096; ++i) {
        const std::string name = "Tree with a long name " + std::to_string(i);
        text += "[" + name + "]\r\nDataSource=TEXT\r\n";
        expected += name + "+";
    }
    EXPECT_EQ(GetIniSectionNames(write("many.ini", text)), expected);
}

TEST_F(IniFunctionsTest, GetIniSection) {
    const std::string path = write("editor.qve",
                                   "[HEADER]\r\nDate=2001-02-03\r\n[LID0]\r\nText = Home\r\n;c\r\nUrl=\"/\"\r\nOdd\r\n");
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments. The comment line is left out, while Odd stays although it has no =.
    EXPECT_EQ(GetIniSection(path, "lid0"), (std::vector<std::string>{"Text=Home", "Url=\"/\"", "Odd"}));
    // A missing section and a missing file both give an empty vector, so a caller cannot tell them
    // from an empty section; sectionLines() can.
    EXPECT_EQ(GetIniSection(path, "LID1"), std::vector<std::string>{});
    EXPECT_EQ(GetIniSection(dir_ + "/missing.qve", "LID0"), std::vector<std::string>{});

    std::string big = "[LID7]\r\n";
    std::vector<std::string> expected;
    for (int i = 0; i < 200; ++i) {
        // The 200 lines add up to 5,490 characters before line ends, and all must come back in
        // order.
        expected.push_back("Name" + std::to_string(i) + "=" + std::string(20, 'v'));
        big += expected.back() + "\r\n";
    }
    EXPECT_EQ(GetIniSection(write("big.qve", big), "LID7"), expected);
}

TEST_F(IniFunctionsTest, LoadReadsBytesAsTheyAre) {
    // The length is passed explicitly because the text holds a NUL, at which a plain char pointer
    // would end.
    const std::string bytes = std::string("[s]\nk=a\0b\xFF\n", 12);
    const std::string path = write("bytes.ini", bytes);
    const std::optional<IniFile> file = IniFile::load(path);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->value("s", "k"), std::string("a\0b\xFF", 4));
    EXPECT_FALSE(IniFile::load(dir_ + "/missing.ini").has_value());
    // Opening a folder must count as a failure, not as an empty file.
    EXPECT_FALSE(IniFile::load(dir_).has_value());
}

}  // namespace
}  // namespace qv
