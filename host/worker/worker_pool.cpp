#include "host/worker/worker_pool.h"

#include <signal.h>

#include <cstdio>

#include "host/metrics/worker_metrics.h"

#include "platform/automation/variant.h"
#include "platform/automation/platform_errors.h"

namespace qv {
namespace {

PageOutput busyOutput() {
    PageOutput out;
    out.busy = true;
    return out;
}

}  // namespace

PageFailure workerLostFailure(const PageRequest& request, Worker::Outcome outcome, const std::string& why) {
    PageFailure f;
    f.source = kHostSource;
    f.code = errors::kUnspecified;
    f.file = request.page;
    if (outcome == Worker::Outcome::TimedOut)
        f.description = "The page ran longer than its time limit of " +
                        formatDouble(double(request.limits.time.count()) / 1000.0) +
                        " s and was stopped (its worker process was killed)";
    else
        f.description = "The page's worker process ended (" + why + "): it crashed or ran out of memory";
    return f;
}

namespace {

WorkerPoolOptions sharing(WorkerPoolOptions options, const std::shared_ptr<StoreGenerations>& generations) {
    if (generations) options.launch.generationsFd = generations->fd();
    return options;
}

}  // namespace

WorkerPool::WorkerPool(WorkerPoolOptions options)
    : generations_(StoreGenerations::createShared()), options_(sharing(std::move(options), generations_)) {
    const unsigned n = std::max(1u, options_.workers);
    for (unsigned i = 0; i < n; ++i) {
        auto lane = std::make_unique<Lane>();
        lane->launch = options_.launch;
        lane->launch.metricsRow = i;
        lane->worker = Worker::launch(lane->launch);
        lanes_.push_back(std::move(lane));
    }
    for (auto& lane : lanes_) lane->thread = std::thread([this, l = lane.get()] { runLane(*l); });
    expiry_ = std::thread([this] { expireWaiting(); });
}

void WorkerPool::shutdown() {
    std::deque<Job> left;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
        left.swap(waiting_);
    }
    ready_.notify_all();
    expiryWake_.notify_all();
    for (Job& job : left) job.done(busyOutput());
    for (auto& lane : lanes_) lane->thread.join();
    expiry_.join();
    std::vector<std::unique_ptr<Worker>> ending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& lane : lanes_) ending.push_back(std::move(lane->worker));
    }
}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::submit(PageRequest request, Done done) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stopping_) {
            waiting_.push_back(Job{std::move(request), std::move(done), std::chrono::steady_clock::now()});
            ready_.notify_one();
            return;
        }
    }
    done(busyOutput());
}

void WorkerPool::renewWorkers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++generation_;
    }
    ready_.notify_all();
}

void WorkerPool::killRunning() {
    std::lock_guard<std::mutex> lock(mutex_);
    killing_ = true;
    for (const auto& lane : lanes_)
        if (lane->worker) ::kill(lane->worker->pid(), SIGKILL);
}

void WorkerPool::renewIfStale(Lane& lane) {
    unsigned now;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        now = generation_;
        if (lane.generation == now) return;
    }
    lane.generation = now;
    metrics::workerReplaced(metrics::Replacement::Reload);
    replaceWorker(lane);
}

void WorkerPool::replaceWorker(Lane& lane) {
    std::unique_ptr<Worker> old;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        old = std::move(lane.worker);
    }
    old.reset();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (killing_) return;  // stopping: no new worker
    }
    try {
        std::unique_ptr<Worker> fresh = Worker::launch(lane.launch);
        std::lock_guard<std::mutex> lock(mutex_);
        lane.worker = std::move(fresh);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvel: %s\n", e.what());  // tried again with the next page
    }
}

std::vector<pid_t> WorkerPool::workerPids() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<pid_t> pids;
    for (const auto& lane : lanes_)
        if (lane->worker) pids.push_back(lane->worker->pid());
    return pids;
}

void WorkerPool::expireWaiting() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        expiryWake_.wait_for(lock, std::chrono::milliseconds(50));
        std::vector<Job> expired;
        const auto oldest = std::chrono::steady_clock::now() - options_.queueWait;
        while (!waiting_.empty() && waiting_.front().queued <= oldest) {
            expired.push_back(std::move(waiting_.front()));
            waiting_.pop_front();
        }
        if (expired.empty()) continue;
        lock.unlock();
        for (Job& job : expired) job.done(busyOutput());
        lock.lock();
    }
}

void WorkerPool::runLane(Lane& lane) {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ready_.wait(lock, [&] { return stopping_ || !waiting_.empty() || lane.generation != generation_; });
            if (stopping_) return;
            if (waiting_.empty()) {
                lock.unlock();
                renewIfStale(lane);
                continue;
            }
            job = std::move(waiting_.front());
            waiting_.pop_front();
        }
        metrics::pageWaited(std::chrono::steady_clock::now() - job.queued);
        PageOutput out;
        try {
            out = runOn(lane, job.request);
        } catch (const std::exception& e) {
            // The front process itself failed (out of memory, in practice):
            // that page fails and its worker makes way for a fresh one.
            std::fprintf(stderr, "quorvel: a page could not be handed to its worker: %s\n", e.what());
            out = PageOutput{};
            out.failure = PageFailure{kHostSource, errors::kUnspecified, "The page could not be run", job.request.page, 0};
            std::unique_ptr<Worker> lost;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                lost = std::move(lane.worker);
            }
        }
        job.done(std::move(out));
    }
}

PageOutput WorkerPool::runOn(Lane& lane, const PageRequest& request) {
    PageOutput out;
    renewIfStale(lane);
    try {
        bool killing;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            killing = killing_;
        }
        if (!lane.worker && killing) return busyOutput();
        if (!lane.worker) lane.worker = Worker::launch(lane.launch);
    } catch (const std::exception& e) {
        out.failure = PageFailure{kHostSource, errors::kUnspecified, "No worker process could be started", request.page, 0};
        std::fprintf(stderr, "quorvel: %s\n", e.what());
        return out;
    }
    const auto deadline = std::chrono::steady_clock::now() + request.limits.time + options_.grace;
    std::string why;
    const auto ran = std::chrono::steady_clock::now();
    Worker::Outcome outcome = lane.worker->run(request, deadline, out, why);
    metrics::pageRan(std::chrono::steady_clock::now() - ran);
    if (outcome != Worker::Outcome::Answered) {
        std::fprintf(stderr, "quorvel: worker %d lost: %s\n", int(lane.worker->pid()),
                     outcome == Worker::Outcome::TimedOut ? "killed past the page's deadline" : why.c_str());
        out = PageOutput{};
        out.failure = workerLostFailure(request, outcome, why);
        metrics::workerLost(outcome == Worker::Outcome::TimedOut ? metrics::WorkerLoss::Killed
                                                                 : metrics::WorkerLoss::Crashed);
    }
    const bool recycle = outcome != Worker::Outcome::Answered || out.retire ||
                         (options_.maxRequestsPerWorker != 0 && lane.worker->served() >= options_.maxRequestsPerWorker);
    if (recycle) {
        metrics::workerReplaced(outcome != Worker::Outcome::Answered ? metrics::Replacement::Lost
                                : out.retire                         ? metrics::Replacement::OverMemory
                                                                     : metrics::Replacement::MaxRequests);
        replaceWorker(lane);
    }
    return out;
}

}  // namespace qv
