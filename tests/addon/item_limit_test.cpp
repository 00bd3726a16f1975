// The table of contents and the ticker number their items with 16-bit
// positions: a tree past 32,767 items raises Overflow naming the limit and
// what to draw instead.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "addon_test_support.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// A text tree of `items` items: a root and the rest below it.
std::string treeFile(int items) {
    const fs::path file = fs::temp_directory_path() / ("qv-limit-" + std::to_string(getpid()) + "-" +
                                                       std::to_string(items) + ".txt");
    std::ofstream out(file, std::ios::binary);
    out << "-1;Start;/;_top;\r\n0;Home;/;;\r\n";
    for (int i = 1; i < items; ++i) out << "1;Item " << i << ";/i.html;;\r\n";
    return file.string();
}

TEST(ItemLimit, TocAndTickerNameTheirLimitPast32767Items) {
    const std::string fits = treeFile(32767), over = treeFile(32768);
    static const struct {
        const char* type;
        const char* method;
        const char* source;
        const char* description;
    } renderers[] = {
        {"TOC", "BuildScript", "QuorvelFw.TOC",
         "Overflow: the table of contents can hold at most 32,767 items; draw a Navigator view or use branches on "
         "demand"},
        {"TICKER", "BuildMenu", "QuorvelFw.Ticker",
         "Overflow: the ticker can hold at most 32,767 items; draw a Navigator view or a branch of the tree"},
    };
    for (const auto& r : renderers) {
        SCOPED_TRACE(r.type);
        Page page;
        Ref<Object> fitting = page.renderer(r.type);
        Page::tree(fitting)->let("PhysicalPath", Variant(fits));
        EXPECT_NO_THROW(fitting->call(r.method, {}));
        Ref<Object> overfull = page.renderer(r.type);
        Page::tree(overfull)->let("PhysicalPath", Variant(over));
        try {
            overfull->call(r.method, {});
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), 6u);
            EXPECT_EQ(e.description(), r.description);
            EXPECT_EQ(e.source(), r.source);
        }
    }
    fs::remove(fits);
    fs::remove(over);
}

}  // namespace
}  // namespace qv::test
