// Regression tests for what the fuzz targets found; each input is also in
// the targets' seed corpus under a name starting with "finding_".
#include <gtest/gtest.h>

#include <cmath>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "addon/ticker.h"
#include "host/page_failure.h"
#include "host/page_parser.h"
#include "platform/automation/error.h"
#include "platform/automation/platform_errors.h"
#include "platform/automation/variant.h"
#include "tests/support/temp_folder.h"

namespace qv {
namespace {

// A date far outside the years 100 to 9999 (or not a number) has no text
// form: converting it raises overflow instead of overflowing an integer.
TEST(FuzzFindings, DatesOutsideTheCalendarHaveNoText) {
    for (double days : {3.44374e307, -1e300, 2958466.0, -657435.0, std::nan("")}) {
        SCOPED_TRACE(days);
        try {
            (void)Variant(Date{days}).toText();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), errors::kOverflow);
        }
    }
    EXPECT_EQ(Variant(Date{2958465.5}).toText(), "9999-12-31 12:00:00");
    EXPECT_EQ(Variant(Date{-657434.0}).toText(), "0100-01-01");
    // The ticker's POSITION rule reads such a value as matching nothing.
    Ref<Ticker> ticker = make<Ticker>();
    std::string key = "POSITION";
    Variant value(Date{3.44374e307});
    ticker->setProperty(key, value);
    EXPECT_EQ(ticker->property(key), Variant("absolute"));
}

// Includes expand in place: two files that include the next one 150 times
// each would make 22,500 copies. The parse stops at 1,000 includes with a
// page failure, at once; a page below the bound still parses whole.
TEST(FuzzFindings, IncludeFanOutIsBounded) {
    namespace fs = std::filesystem;
    testing::TempFolder folder("qv-fan-out");
    const fs::path root = folder.path();
    fs::create_directories(root / "sub");
    auto write = [&](const char* file, const std::string& text) { std::ofstream(root / file, std::ios::binary) << text; };
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    write("sub/b.inc", std::string(5000, 'x'));
    write("a.inc", repeat("<!-- #include file=\"sub/b.inc\" -->", 150));
    write("page.asp", repeat("<!-- #include file=\"a.inc\" -->", 150));
    const auto start = std::chrono::steady_clock::now();
    try {
        PageParser::parse((root / "page.asp").string(), root.string());
        ADD_FAILURE() << "no failure";
    } catch (const PageFailure& f) {
        EXPECT_EQ(f.description, "The page has more than 1000 includes");
        EXPECT_EQ(f.file, (root / "a.inc").string());
    }
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);

    write("a.inc", repeat("<!-- #include file=\"sub/b.inc\" -->", 30));
    write("page.asp", repeat("<!-- #include file=\"a.inc\" -->", 30));
    PageProgram program = PageParser::parse((root / "page.asp").string(), root.string());
    EXPECT_EQ(program.literals.size(), 900u);
    EXPECT_EQ(program.files.size(), 931u);
}

}  // namespace
}  // namespace qv
