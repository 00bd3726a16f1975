/*
 * Formats requests as log lines and has one background thread append them to a file or standard
 * output. write() only copies a line into pending_ under mutex_; run() swaps that buffer out and
 * writes it with mutex_ released, so callers do not wait for the descriptor. queued_ counts lines
 * accepted and done_ the lines handled, which tells flush() when to return. The descriptor has a
 * lock of its own, outputMutex_, which writeOut() and reopen() share.
 */
#include "host/access_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace qv {
namespace {

constexpr size_t kWriteAt = 64 << 10;     // wake the writer at this much
constexpr size_t kMostPending = 16 << 20;  // drop lines beyond this

void appendEscaped(std::string& out, const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    for (unsigned char ch : text) {
        if (ch == '"' || ch == '\\') {
            out.push_back('\\');
            out.push_back(char(ch));
        } else if (ch < 0x20 || ch >= 0x7f) {
            // Two hex digits, high half first: byte 0xe9 gives kHex[14] and kHex[9], written as
            // \xe9, and a line feed becomes \x0a.
            out += "\\x";
            out.push_back(kHex[ch >> 4]);
            out.push_back(kHex[ch & 15]);
        } else {
            out.push_back(char(ch));
        }
    }
}

void appendField(std::string& out, const std::string& text) {
    if (text.empty())
        out.push_back('-');
    else
        appendEscaped(out, text);
}

// The user field: a space would split it for log readers, and a name that
// is only "-" would read as no user, so both are escaped as well.
void appendUser(std::string& out, const std::string& user) {
    if (user.empty()) {
        out.push_back('-');
        return;
    }
    if (user == "-") {
        out += "\\x2d";
        return;
    }
    // Copies the name piece by piece between spaces: for "ann lee" the space is at 3, so "ann" and
    // \x20 go out, `from` becomes 4 and the last append adds "lee".
    size_t from = 0;
    for (size_t space = user.find(' '); space != std::string::npos; space = user.find(' ', from)) {
        appendEscaped(out, user.substr(from, space - from));
        out += "\\x20";
        from = space + 1;
    }
    appendEscaped(out, from == 0 ? user : user.substr(from));
}

// " [day/Mon/year:HH:MM:SS +zone] \"", made once a second per thread:
// the local-time conversion costs more than the rest of the line.
const std::string& timeField(time_t when) {
    // Being per thread, the cache needs no lock; the returned reference holds its text until the
    // same thread asks for another second.
    thread_local time_t cachedFor = -1;
    thread_local std::string cached;
    if (when != cachedFor) {
        char text[64];
        struct tm tm;
        localtime_r(&when, &tm);
        std::strftime(text, sizeof text, " [%d/%b/%Y:%H:%M:%S %z] \"", &tm);
        cached = text;
        cachedFor = when;
    }
    return cached;
}

int openForAppend(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
}

}  // namespace

std::string combinedLogLine(const AccessRecord& r) {
    std::string line;
    line.reserve(160 + r.target.size() + r.userAgent.size() + r.referer.size());
    appendField(line, r.client);
    line += " - ";
    appendUser(line, r.user);
    line += timeField(r.received);
    appendEscaped(line, r.method);
    line.push_back(' ');
    appendEscaped(line, r.target);
    line.push_back(' ');
    appendEscaped(line, r.version);
    line += "\" ";
    line += std::to_string(r.status);
    line.push_back(' ');
    line += r.bytes == 0 ? std::string("-") : std::to_string(r.bytes);
    line += " \"";
    appendField(line, r.referer);
    line += "\" \"";
    appendField(line, r.userAgent);
    line.push_back('"');
    return line;
}

std::unique_ptr<AccessLog> AccessLog::open(const std::string& target) {
    // The empty path marks standard output, which reopen() leaves alone and the destructor does
    // not close.
    if (target == "-") return std::unique_ptr<AccessLog>(new AccessLog("", STDOUT_FILENO));
    int fd = openForAppend(target);
    if (fd < 0)
        throw std::runtime_error("The access log '" + target + "' cannot be opened: " + std::strerror(errno) + ".");
    // Absolute, so reopen() finds it after the server entered the site root.
    return std::unique_ptr<AccessLog>(new AccessLog(std::filesystem::absolute(target).string(), fd));
}

AccessLog::AccessLog(std::string path, int fd) : path_(std::move(path)), fd_(fd) {
    // Started in the body, when path_, fd_ and the locks already exist, because run() uses them at
    // once.
    writer_ = std::thread([this] { run(); });
}

AccessLog::~AccessLog() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined before the close, since run() keeps writing to fd_ until pending_ is empty.
    writer_.join();
    if (!path_.empty()) ::close(fd_);
}

void AccessLog::write(const std::string& line) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The 1 is the line break. The batch that run() has already swapped out does not count
        // towards this bound.
        if (pending_.size() + line.size() + 1 > kMostPending) {
            ++dropped_;
            return;
        }
        pending_ += line;
        pending_.push_back('\n');
        ++queued_;
        // Below 64 KiB nobody is woken; the line then waits for the one-second timeout in run().
        wake = pending_.size() >= kWriteAt;
    }
    if (wake) wake_.notify_one();
}

void AccessLog::flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Lines queued after this point do not prolong the wait: with queued_ at 7 and done_ at 5, a
    // pass that brings done_ to 7 is enough.
    const uint64_t target = queued_;
    flushWanted_ = true;
    wake_.notify_one();
    written_.wait(lock, [&] { return done_ >= target || stopping_; });
}

bool AccessLog::reopen() {
    if (path_.empty()) return true;
    int fd = openForAppend(path_);
    if (fd < 0) {
        std::fprintf(stderr, "quorvel: the access log '%s' cannot be opened again: %s; it is still written to the old file\n",
                     path_.c_str(), std::strerror(errno));
        return false;
    }
    // Sends the lines queued so far to the old file. It must run before outputMutex_ is taken: the
    // writer needs that mutex to finish the batch flush() waits for, so holding it here would
    // deadlock.
    flush();
    std::lock_guard<std::mutex> lock(outputMutex_);
    ::close(fd_);
    fd_ = fd;
    return true;
}

void AccessLog::run() {
    std::string batch;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait_for(lock, std::chrono::seconds(1),
                       [&] { return stopping_ || flushWanted_ || pending_.size() >= kWriteAt; });
        flushWanted_ = false;
        // batch was cleared but keeps its capacity, so the two strings take turns as the buffer.
        batch.swap(pending_);
        const uint64_t upTo = queued_;
        const uint64_t dropped = dropped_;
        dropped_ = 0;
        // Read under the same lock as the swap. Lines that arrive during the last write leave
        // pending_ non-empty, and the loop makes another pass for them.
        const bool last = stopping_;
        lock.unlock();
        writeOut(batch);
        batch.clear();
        if (dropped != 0)
            std::fprintf(stderr, "quorvel: %llu access-log lines were dropped: the log could not be written fast enough\n",
                         static_cast<unsigned long long>(dropped));
        lock.lock();
        // Advances after a failed write too, so a broken output does not keep flush() waiting.
        done_ = upTo;
        written_.notify_all();
        if (last && pending_.empty()) return;
    }
}

void AccessLog::writeOut(std::string& text) {
    std::lock_guard<std::mutex> lock(outputMutex_);
    size_t at = 0;
    while (at < text.size()) {
        ssize_t n = ::write(fd_, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::fprintf(stderr, "quorvel: the access log cannot be written: %s\n", std::strerror(errno));
            return;
        }
        // The system may accept only part of the text; the loop then continues from the first
        // unwritten byte.
        at += size_t(n);
    }
}

}  // namespace qv
