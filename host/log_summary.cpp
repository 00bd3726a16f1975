#include "host/log_summary.h"

#include <algorithm>
#include <cmath>

namespace qv {

LogSummary::LogSummary(std::chrono::milliseconds interval, FILE* out)
    : interval_(interval), out_(out), thread_([this] { run(); }) {}

LogSummary::~LogSummary() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    flush();
}

void LogSummary::count(std::string_view message) {
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.remove_suffix(1);
    if (!message.empty() && message.back() == '.') message.remove_suffix(1);
    std::lock_guard<std::mutex> lock(mutex_);
    ++total_;
    for (auto& [text, n] : texts_) {
        if (text == message) {
            ++n;
            return;
        }
    }
    if (texts_.size() < kTexts)
        texts_.emplace_back(std::string(message), 1);
    else
        ++others_;
}

void LogSummary::flush() {
    std::lock_guard<std::mutex> lock(mutex_);
    writeLocked();
}

void LogSummary::writeLocked() {
    const auto now = std::chrono::steady_clock::now();
    const long seconds = std::lround(std::chrono::duration<double>(now - since_).count());
    since_ = now;
    if (total_ == 0) return;
    std::stable_sort(texts_.begin(), texts_.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string line = "quorvel: " + std::to_string(total_) + " connection event" + (total_ == 1 ? "" : "s") +
                       " in the last " + std::to_string(seconds) + " s:";
    const char* separator = " ";
    for (const auto& [text, n] : texts_) {
        line += separator + std::to_string(n) + " x " + text;
        separator = "; ";
    }
    if (others_ != 0) line += separator + std::to_string(others_) + " x others";
    line += "\n";
    // One write, so the line is never mixed with another thread's.
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
    texts_.clear();
    others_ = total_ = 0;
}

void LogSummary::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        const auto left = interval_ - (std::chrono::steady_clock::now() - since_);
        if (left > std::chrono::steady_clock::duration::zero()) wake_.wait_for(lock, left);
        if (!stopping_ && std::chrono::steady_clock::now() - since_ >= interval_) writeLocked();
    }
}

}  // namespace qv
