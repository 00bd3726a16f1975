/*
 * Runs queued jobs in order of arrival on a fixed set of threads; mutex_ guards jobs_ and
 * stopping_, and ready_ wakes the waiting threads.
 */
#include "host/hashing_pool.h"

#include <sys/resource.h>
#include <unistd.h>

namespace qv {
namespace {

// The threads' nice value above the process's own.
constexpr int kLowerPriority = 10;

}  // namespace

HashingPool::HashingPool(unsigned threads) {
    // A count of 0 still starts one thread, or queued jobs would wait forever.
    for (unsigned i = 0; i < (threads == 0 ? 1 : threads); ++i) threads_.emplace_back([this] { run(); });
}

HashingPool::~HashingPool() { shutdown(); }

void HashingPool::shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    // A repeated call, such as the destructor's after shutdown(), finds the threads already joined
    // and skips them.
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

void HashingPool::submit(std::function<void()> job) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!stopping_) {
            jobs_.push_back(std::move(job));
            lock.unlock();
            ready_.notify_one();
            return;
        }
    }
    job();
}

void HashingPool::run() {
    // On Linux a nice value is a thread's own.
    ::setpriority(PRIO_PROCESS, unsigned(::gettid()), ::getpriority(PRIO_PROCESS, 0) + kLowerPriority);
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            // Empty here means stopping_ is set; while jobs remain, a stopping thread keeps taking
            // them.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs without the mutex, so other threads can take jobs and a job may itself call
        // submit().
        job();
    }
}

}  // namespace qv
