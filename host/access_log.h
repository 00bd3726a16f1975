#pragma once

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qv {

// What one line of the access log tells about a request.
struct AccessRecord {
    std::string client;     // the client's address
    std::string user;       // the authenticated user name; empty: "-"
    time_t received = 0;    // when the request line came in
    std::string method, target, version;
    unsigned status = 0;
    uint64_t bytes = 0;     // body bytes sent; 0 is written "-"
    std::string referer, userAgent;
};

// The line in the combined log format, without its line break:
//   client - user [day/Mon/year:HH:MM:SS +zone] "METHOD target VERSION"
//   status bytes "referer" "user-agent"
// Quotes, backslashes and control or non-ASCII bytes in the texts are
// escaped (\", \\, \xHH), so a line is always one line and one record.
std::string combinedLogLine(const AccessRecord& record);

// The access log: lines are appended to a buffer in memory and written out
// by a thread of its own at least once a second (sooner when the buffer
// fills), so no request waits for the disk. If the output falls more than
// 16 MiB behind, further lines are dropped and counted, and the count goes
// to standard error, rather than the server growing without bound.
class AccessLog {
public:
    // "-" writes to standard output; anything else is a file opened for
    // appending (made with mode 0640 when missing). Raises
    // std::runtime_error naming the file when it cannot be opened.
    static std::unique_ptr<AccessLog> open(const std::string& target);
    // Writes what is buffered and stops the writer thread.
    ~AccessLog();
    AccessLog(const AccessLog&) = delete;
    AccessLog& operator=(const AccessLog&) = delete;

    // Queues one line (a line break is added). Safe from many threads.
    void write(const std::string& line);
    // Writes what is buffered now and returns when it is written.
    void flush();
    // Opens the file anew by its name (after log rotation moved it); the
    // old one stays in use when that fails. Returns false then.
    bool reopen();

private:
    AccessLog(std::string path, int fd);
    void run();
    void writeOut(std::string& text);

    const std::string path_;  // empty for standard output
    int fd_;
    std::mutex mutex_;
    std::condition_variable wake_, written_;
    std::string pending_;
    uint64_t dropped_ = 0;
    uint64_t queued_ = 0, done_ = 0;  // flush() waits until done_ catches up
    bool flushWanted_ = false;
    bool stopping_ = false;
    std::mutex outputMutex_;  // the descriptor, against reopen()
    std::thread writer_;
};

}  // namespace qv
