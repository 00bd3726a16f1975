#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/worker/worker.h"
#include "platform/store_generations.h"

namespace qv {

// What the pool runs pages with.
struct WorkerPoolOptions {
    unsigned workers = 2;
    // A worker is replaced by a fresh one after this many pages (0: never).
    unsigned maxRequestsPerWorker = 10000;
    // Past its time limit a page gets this long to stop by itself before
    // its worker is killed.
    std::chrono::milliseconds grace{1000};
    // A page that finds no idle worker within this long is refused (503).
    std::chrono::milliseconds queueWait{5000};
    Worker::Launch launch;
};

// The pre-forked workers that run the server's pages. Each worker has a
// lane: a thread of the front process that takes the next waiting page,
// hands it to its worker and waits for the answer, so the HTTP threads never
// wait for a page. A worker that crashes, runs past its deadline or its
// memory bound is killed and replaced; only the page it was running fails
// (500). Workers are started when the pool is made, so the first visitors
// do not wait for them.
class WorkerPool {
public:
    using Done = std::function<void(PageOutput)>;

    // Raises std::runtime_error when a worker cannot be started.
    explicit WorkerPool(WorkerPoolOptions options);
    // Fails the waiting pages (503), lets the running ones finish, stops the
    // lanes and ends the workers; pages submitted later fail at once (503).
    void shutdown();
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues a page; `done` is called once, on another thread, with its
    // output (busy when no worker became free in time).
    void submit(PageRequest request, Done done);

    // Replaces every worker by a fresh one (which reads the directory anew):
    // an idle worker at once, a busy one as soon as its page is answered.
    // Pages in flight finish on the worker they started on.
    void renewWorkers();
    // Kills the workers' processes, so pages still running fail now rather
    // than at their deadline, and starts no new ones; for a stop that must
    // end within a bound. Call shutdown() after it.
    void killRunning();

    // The process ids of the workers now (for tests).
    std::vector<pid_t> workerPids() const;

private:
    struct Job {
        PageRequest request;
        Done done;
        std::chrono::steady_clock::time_point queued;
    };
    struct Lane {
        std::unique_ptr<Worker> worker;
        std::thread thread;
        unsigned generation = 0;  // of the workers; see renewWorkers()
        Worker::Launch launch;    // the pool's, with the lane's own metrics row
    };
    // Replaces the lane's worker when renewWorkers() was called since it
    // started; called on the lane's own thread.
    void renewIfStale(Lane& lane);
    // Ends the lane's worker and starts a fresh one (none while killing).
    void replaceWorker(Lane& lane);
    void runLane(Lane& lane);
    void expireWaiting();
    PageOutput runOn(Lane& lane, const PageRequest& request);

    // The generations of the stores that the workers save to, shared by all
    // of them; made before options_, whose launch settings pass it on.
    std::shared_ptr<StoreGenerations> generations_;
    const WorkerPoolOptions options_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;   // the lanes wait here for pages
    std::condition_variable expiryWake_;  // the expiry thread, for the shutdown
    std::deque<Job> waiting_;
    bool stopping_ = false;
    bool killing_ = false;
    unsigned generation_ = 0;
    std::vector<std::unique_ptr<Lane>> lanes_;
    std::thread expiry_;
};

// The failure that a page whose worker was lost gets.
PageFailure workerLostFailure(const PageRequest& request, Worker::Outcome outcome, const std::string& why);

}  // namespace qv
