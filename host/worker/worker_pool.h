#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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
    // The room in the front's memory for bodies that come over a worker's
    // socket (null: no bound); a body waits up to roomWait for it, and its
    // worker with it, so the wait is short: under a flood of slow readers
    // the workers go on with other pages.
    std::shared_ptr<ByteBudget> answers;
    std::chrono::milliseconds roomWait{1000};
    Worker::Launch launch;
};

// The pre-forked workers that run the server's pages. Each worker has a
// lane: a thread of the front process that takes the next waiting page,
// hands it to its worker and waits for the answer, so the HTTP threads never
// wait for a page. A worker that crashes, runs past its deadline or its
// memory bound is killed and replaced; only the page it was running fails
// (500). A worker that ends while idle is seen at once (its process
// descriptor) and replaced before a page is handed to it. Workers are started when the pool is made, so the first visitors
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
    // output (busy when no worker became free in time). Returns the page's
    // ticket for cancel().
    uint64_t submit(PageRequest request, Done done);
    // The client of the page `ticket` has gone: a page still waiting is
    // dropped, a running one is asked to stop (its worker is then free for
    // the next page); `done` gets an output marked clientGone. Nothing
    // happens for a page already answered.
    void cancel(uint64_t ticket);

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
        uint64_t ticket = 0;
    };
    struct Lane {
        std::unique_ptr<Worker> worker;
        std::thread thread;
        unsigned generation = 0;  // of the workers; see renewWorkers()
        // The page in hand (ticket 0: none), its number on the worker once
        // it is being sent (0: not yet), and whether cancel() asked for it.
        uint64_t ticket = 0;
        uint32_t page = 0;
        bool cancelled = false;
        // Counts the lane's workers, so that the death watch can tell a
        // report about a worker already replaced.
        unsigned serial = 0;
        bool dead = false;  // its worker was seen to end (see watchDeaths)
        Worker::Launch launch;  // the pool's, with the lane's own metrics row
    };
    // Puts `fresh` (or nothing) in the lane's place and returns the worker
    // that was there; call with mutex_ held.
    std::unique_ptr<Worker> swapWorker(Lane& lane, std::unique_ptr<Worker> fresh);
    // The death watch's thread: waits on the workers' process descriptors
    // and marks a lane whose worker ended, so the lane replaces it at once
    // rather than when a page is handed to it.
    void watchDeaths();
    // Replaces a worker that ended while idle, saying so in the log.
    void replaceEnded(Lane& lane);
    // Replaces the lane's worker when renewWorkers() was called since it
    // started; called on the lane's own thread.
    void renewIfStale(Lane& lane);
    // Ends the lane's worker and starts a fresh one (none while killing).
    void replaceWorker(Lane& lane);
    void runLane(Lane& lane);
    void expireWaiting();
    PageOutput runOn(Lane& lane, const PageRequest& request);
    // Gives the lane a live worker; the page's output when there is none.
    std::optional<PageOutput> readyWorker(Lane& lane, const PageRequest& request);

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
    uint64_t tickets_ = 0;
    std::vector<std::unique_ptr<Lane>> lanes_;
    std::thread expiry_;
    int deathsWake_ = -1;  // an eventfd: the set of workers changed, or stopping
    std::thread deaths_;
};

// The failure that a page whose worker was lost gets.
PageFailure workerLostFailure(const PageRequest& request, Worker::Outcome outcome, const std::string& why);

}  // namespace qv
