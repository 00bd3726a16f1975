#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace qv::tree_command {

// A progress bar on standard error for work that may take a while (reading,
// checking or converting a large tree). It is drawn only when standard
// error is a terminal, and only once the work has taken longer than a
// second: pipes, logs and quick commands never see it. A thread of its own
// redraws it ten times a second, so the work calls nothing but update();
// the bar leaves no trace on the terminal when it goes away.
class ProgressBar {
public:
    // `label` says what is being done ("reading", "checking").
    explicit ProgressBar(std::string label);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // `done` of `total` units; a total of 0 shows the elapsed time instead
    // of a share. May be called from any thread, as often as wanted.
    void update(double done, double total);

private:
    void run();
    void draw(std::chrono::steady_clock::duration elapsed, bool& shown);

    const std::string label_;
    std::atomic<double> done_{0}, total_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace qv::tree_command
