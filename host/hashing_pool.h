#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qv {

// A few threads that check passwords, so that a password hash (milliseconds
// of CPU by design) never runs on an event-loop thread. They run at a lower
// priority than the rest of the process: visitors who send no password are
// served first when the processors are busy.
class HashingPool {
public:
    explicit HashingPool(unsigned threads);
    // Runs the jobs already queued, then stops the threads (see shutdown()).
    ~HashingPool();
    HashingPool(const HashingPool&) = delete;
    HashingPool& operator=(const HashingPool&) = delete;

    // Queues a job; after shutdown() it runs at once, on the caller's thread.
    void submit(std::function<void()> job);
    // Runs the jobs already queued and stops the threads; returns when
    // every job handed in before it has run.
    void shutdown();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace qv
