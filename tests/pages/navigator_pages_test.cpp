// The sample site's sitemap and JSON pages run through `quorvel page`, and
// their output read by real parsers: xmllint for the XML, nlohmann/json.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "tests/support/file_helpers.h"
#include "tests/support/run_quorvel.h"
#include "tests/support/temp_folder.h"

namespace qv::testing {
namespace {

// QV_SOURCE_DIR must be set before the program starts: it is read while statics are initialised,
// ahead of every test, and a string cannot be built from the null that getenv returns for an unset
// variable.
const std::string kSite = std::string(std::getenv("QV_SOURCE_DIR")) + "/site";

// The paths are in single quotes so that a source folder with spaces stays one argument; options
// goes in as written and may carry several switches.
Outcome sitePage(const std::string& page, const std::string& options) {
    return runQuorvel("page '" + kSite + "/" + page + "' --root '" + kSite + "' --directory '" + kSite +
                      "/directory.ini' " + options);
}

TEST(NavigatorPages, SitemapIsWellFormedXmlOfThePublicPages) {
    Outcome r = sitePage("sitemap.asp", "--var HTTP_HOST=www.example.org --var LOGON_USER=admin");
    ASSERT_EQ(r.status, 0) << r.err;
    TempFolder temp("qv-sitemap");
    writeFile(temp.file("sitemap.xml"), r.out);
    // xmllint only proves that the text parses, so the exact comparison below is what checks the
    // addresses and their order.
    EXPECT_EQ(std::system(("xmllint --noout '" + temp.file("sitemap.xml") + "'").c_str()), 0) << r.out;
    EXPECT_EQ(r.out,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
              "<url><loc>http://www.example.org/</loc></url>\n"
              "<url><loc>http://www.example.org/tree.asp?name=Archive</loc></url>\n"
              "<url><loc>http://www.example.org/tree.asp?name=Main</loc></url>\n"
              "<url><loc>http://www.example.org/about.html</loc></url>\n"
              "</urlset>\n")
        << "what anonymous visitors may open, whoever asks";
}

TEST(NavigatorPages, TreeJsonParsesAndHoldsWhatTheVisitorMaySee) {
    struct Case {
        const char* user;
        // Counts every node including the root; bob is signed in yet gets the same 9 as a visitor
        // without a name.
        size_t items;
    } cases[] = {{"", 9}, {"bob", 9}, {"alice", 12}, {"admin", 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        Outcome r = sitePage("tree.json.asp", std::string("--query name=Main --var LOGON_USER=") + c.user);
        ASSERT_EQ(r.status, 0) << r.err;
        nlohmann::json tree = nlohmann::json::parse(r.out);
        size_t count = 0;
        // Walks the tree with a stack of pointers, which stay valid because the tree is not
        // changed meanwhile. Reading a key of a const json object requires it to exist, so leaves
        // too must carry a children array.
        for (std::vector<const nlohmann::json*> stack{&tree}; !stack.empty();) {
            const nlohmann::json* node = stack.back();
            stack.pop_back();
            ++count;
            for (const auto& child : (*node)["children"]) stack.push_back(&child);
        }
        EXPECT_EQ(count, c.items);
        EXPECT_EQ(tree["text"], "Quorvel demo");
    }
}

}  // namespace
}  // namespace qv::testing
