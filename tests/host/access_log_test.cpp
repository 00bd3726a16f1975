// The access log: lines in the combined log format, byte for byte, and the
// buffered writer that puts them in the file without a flush per request.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/access_log.h"
#include "tests/support/temp_folder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(CombinedLogLine, WritesTheFieldsAndEscapesWhatCouldBreakTheLine) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    AccessRecord plain{"198.51.100.7", "alice", 1798119000, "GET", "/tree.asp?name=Main", "HTTP/1.1",
                       200, 5120, "http://example.org/", "Mozilla/5.0 (X11)"};
    EXPECT_EQ(combinedLogLine(plain),
              "198.51.100.7 - alice [24/Dec/2026:13:30:00 +0000] \"GET /tree.asp?name=Main HTTP/1.1\" 200 5120 "
              "\"http://example.org/\" \"Mozilla/5.0 (X11)\"");
    AccessRecord empty{"::1", "", 1798119000, "HEAD", "/", "HTTP/1.0", 304, 0, "", ""};
    EXPECT_EQ(combinedLogLine(empty), "::1 - - [24/Dec/2026:13:30:00 +0000] \"HEAD / HTTP/1.0\" 304 - \"-\" \"-\"");
    AccessRecord hostile{"203.0.113.1", "a\"b\\c d", 1798119000, "GET", "/x\"\n\x7f\xc3\xa9", "HTTP/1.1",
                         404, 12, "r\"\r\n", "ua\t\"x\""};
    EXPECT_EQ(combinedLogLine(hostile),
              "203.0.113.1 - a\\\"b\\\\c\\x20d [24/Dec/2026:13:30:00 +0000] \"GET /x\\\"\\x0a\\x7f\\xc3\\xa9 HTTP/1.1\" "
              "404 12 \"r\\\"\\x0d\\x0a\" \"ua\\x09\\\"x\\\"\"");
    // The user field holds one word: no space, and "-" only for no user.
    static const struct {
        const char* user;
        const char* field;
    } users[] = {{"Jane Doe", "Jane\\x20Doe"}, {" two  spaces ", "\\x20two\\x20\\x20spaces\\x20"},
                 {"-", "\\x2d"}, {"a-b", "a-b"}};
    for (const auto& u : users) {
        AccessRecord named{"::1", u.user, 1798119000, "GET", "/", "HTTP/1.1", 200, 1, "", ""};
        EXPECT_EQ(combinedLogLine(named), std::string("::1 - ") + u.field +
                                              " [24/Dec/2026:13:30:00 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" \"-\"");
    }
}

TEST(AccessLog, WritesWithinASecondAtExitAndAfterRotation) {
    testing::TempFolder folder("qv-access");
    const std::string path = folder.file("access.log");
    {
        std::unique_ptr<AccessLog> log = AccessLog::open(path);
        log->write("one");
        log->write("two");
        // No flush asked for: the writer puts them out within a second.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (slurp(path).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(slurp(path), "one\ntwo\n");
        // Rotation: the file is moved away and the log opened anew.
        fs::rename(path, path + ".1");
        log->write("three");
        EXPECT_TRUE(log->reopen());
        log->write("four");
        // Many threads at once: every line whole, none lost.
        std::vector<std::thread> writers;
        for (int t = 0; t < 4; ++t)
            writers.emplace_back([&log, t] {
                for (int i = 0; i < 1000; ++i) log->write("thread " + std::to_string(t) + " line " + std::to_string(i));
            });
        for (auto& w : writers) w.join();
    }  // the last lines are written when the log closes
    EXPECT_EQ(slurp(path + ".1"), "one\ntwo\nthree\n");
    std::istringstream lines(slurp(path));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "four");
    int count = 0;
    while (std::getline(lines, line)) {
        EXPECT_EQ(line.rfind("thread ", 0), 0u) << line;
        ++count;
    }
    EXPECT_EQ(count, 4000);

    try {
        AccessLog::open(folder.file("no/such/folder/access.log"));
        ADD_FAILURE() << "opened a file in a missing folder";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), ("The access log '" + folder.file("no/such/folder/access.log") +
                                "' cannot be opened: No such file or directory.")
                                   .c_str());
    }
}

}  // namespace
}  // namespace qv
