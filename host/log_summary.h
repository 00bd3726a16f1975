#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace qv {

// Messages that come once per connection (the HTTP library's reports of
// connections that ended early, pages stopped because their client left)
// are counted here and written to standard error as one line per interval,
// so that a flood of them (a slowloris attack makes 100,000 a minute) never
// crowds out the lines that matter: a 500 page's incident line is written
// at once, as before. The line says how many came in all and the most
// frequent texts with their counts:
//   quorvel: 20000 connection events in the last 60 s: 12000 x Connection
//   was closed by remote side with incomplete request; 8000 x ...
class LogSummary {
public:
    explicit LogSummary(std::chrono::milliseconds interval = std::chrono::seconds(60), FILE* out = stderr);
    // Writes what is counted and not yet written.
    ~LogSummary();
    LogSummary(const LogSummary&) = delete;
    LogSummary& operator=(const LogSummary&) = delete;

    // Counts one message (a line break at its end is dropped). Safe from
    // many threads.
    void count(std::string_view message);
    // Writes the line for what is counted now, if anything.
    void flush();

private:
    void run();
    void writeLocked();

    const std::chrono::milliseconds interval_;
    FILE* const out_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // The distinct texts with their counts, at most kTexts; the rest go to
    // `others_`.
    static constexpr size_t kTexts = 8;
    std::vector<std::pair<std::string, uint64_t>> texts_;
    uint64_t others_ = 0, total_ = 0;
    std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace qv
