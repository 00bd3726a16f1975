// The types of files that quorvel serve sends are listed in three places
// besides its table: the serve help text, docs/command-line.md and the site's README. They must all
// name the same extensions, in the table's order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/static_files.h"
#include "tests/support/file_helpers.h"

namespace qv::testing {
namespace {

// The comma-separated list in the parentheses after `intro`, its items
// without blanks and backquotes.
std::vector<std::string> listAfter(const std::string& text, const std::string& intro) {
    size_t start = text.find(intro);
    if (start == std::string::npos) return {"(no \"" + intro + "\")"};
    start += intro.size();
    const std::string list = text.substr(start, text.find(')', start) - start);
    std::vector<std::string> items;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
        std::string bare;
        for (char c : item)
            if (c != ' ' && c != '\n' && c != '`') bare += c;
        items.push_back(bare);
    }
    return items;
}

TEST(ServedTypes, HelpAndReadmesListExactlyTheServedExtensions) {
    const std::vector<std::string> served = StaticFiles::servedExtensions();
    const std::string source = std::getenv("QV_SOURCE_DIR");
    EXPECT_EQ(listAfter(CommandLine::serveHelp(), "web assets ("), served);
    EXPECT_EQ(listAfter(readFile(source + "/docs/command-line.md"), "Only web assets ("), served);
    EXPECT_EQ(listAfter(readFile(source + "/site/README-site.md"), "sends only web assets ("), served);
    for (const std::string& extension : served) EXPECT_NE(StaticFiles::contentType("a" + extension), "") << extension;
}

}  // namespace
}  // namespace qv::testing
