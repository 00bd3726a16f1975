/*
 * Redraws a status line on standard error from a background thread, while the working thread only
 * stores two numbers. Those numbers are atomics read without the mutex; the mutex and the
 * condition variable serve the stop flag alone. The destructor sets the flag, wakes the thread and
 * joins it, so the line is erased before the destructor returns.
 */
#include "host/tree_command/progress_bar.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace qv::tree_command {
namespace {

using Clock = std::chrono::steady_clock;

// How long work runs before the bar appears. QV_PROGRESS_DELAY_MS changes
// it, so that tests can see the bar without waiting.
Clock::duration delay() {
    const char* text = std::getenv("QV_PROGRESS_DELAY_MS");
    // atoll yields 0 for text that does not start with a number, and the bar then appears at once.
    if (text && *text) return std::chrono::milliseconds(std::atoll(text));
    return std::chrono::seconds(1);
}

constexpr int kWidth = 30;

}  // namespace

ProgressBar::ProgressBar(std::string label) : label_(std::move(label)) {
    if (::isatty(STDERR_FILENO)) thread_ = std::thread([this] { run(); });
}

ProgressBar::~ProgressBar() {
    if (!thread_.joinable()) return;
    {
        // Setting the flag under the mutex keeps run from testing it, missing the change and then
        // sleeping through the notification.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void ProgressBar::update(double done, double total) {
    done_.store(done, std::memory_order_relaxed);
    total_.store(total, std::memory_order_relaxed);
}

void ProgressBar::run() {
    const Clock::time_point start = Clock::now();
    const Clock::time_point first = start + delay();
    bool shown = false;
    std::unique_lock<std::mutex> lock(mutex_);
    // A stop before the first deadline makes wait_until return true, so short work draws nothing
    // and shown stays false.
    if (!wake_.wait_until(lock, first, [this] { return stopping_; })) {
        do {
            draw(Clock::now() - start, shown);
        } while (!wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; }));
    }
    // Erase the bar: the line is the terminal's again.
    if (shown) std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

void ProgressBar::draw(Clock::duration elapsed, bool& shown) {
    const double done = done_.load(std::memory_order_relaxed);
    const double total = total_.load(std::memory_order_relaxed);
    const double seconds = std::chrono::duration<double>(elapsed).count();
    char line[160];
    if (total > 0) {
        double share = done / total;
        if (share > 1) share = 1;
        // For 45 of 60 the share is 0.75: int(22.5) fills 22 of the 30 cells, and the text shows
        // 75%.
        const int filled = int(share * kWidth);
        char bar[kWidth + 1];
        for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '-';
        bar[kWidth] = '\0';
        std::snprintf(line, sizeof line, "\r%s [%s] %3d%%  %.1f s\033[K", label_.c_str(), bar, int(share * 100),
                      seconds);
    } else if (done > 0) {
        std::snprintf(line, sizeof line, "\r%s ... %.0f  %.1f s\033[K", label_.c_str(), done, seconds);
    } else {
        std::snprintf(line, sizeof line, "\r%s ...  %.1f s\033[K", label_.c_str(), seconds);
    }
    std::fputs(line, stderr);
    std::fflush(stderr);
    shown = true;
}

}  // namespace qv::tree_command
