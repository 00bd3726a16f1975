// The summary of per-connection messages: one line per interval with the
// counts, the most frequent text first, and what is left at the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "host/log_summary.h"

namespace qv {
namespace {

std::string contentsOf(FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
    return text;
}

TEST(LogSummary, WritesOneLinePerIntervalAndTheRestAtTheEnd) {
    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
        LogSummary summary(std::chrono::milliseconds(200), out);
        summary.count("Connection reset.\n");
        summary.count("Closed early");
        summary.count("Closed early\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(contentsOf(out), "");  // not before the interval is over
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        EXPECT_EQ(contentsOf(out),
                  "quorvel: 3 connection events in the last 0 s: 2 x Closed early; 1 x Connection reset\n");
        // Past eight distinct texts the rest are counted together.
        for (int i = 0; i < 10; ++i) summary.count("text " + std::to_string(i));
    }
    const std::string all = contentsOf(out);
    const std::string last = all.substr(all.find('\n') + 1);
    EXPECT_EQ(last.rfind("quorvel: 10 connection events in the last ", 0), 0u) << last;
    EXPECT_NE(last.find("1 x text 7; 2 x others\n"), std::string::npos) << last;
    std::fclose(out);
}

}  // namespace
}  // namespace qv
