/*
 * Queues page requests and hands them to a fixed set of lanes, each a thread with one worker
 * process that runs one page at a time. submit() appends a job, a lane takes it in runLane(),
 * runOn() gets the worker's answer, and the job's callback receives it. One further thread answers
 * jobs that waited too long as busy, and another flags lanes whose worker has ended, so that the
 * lane replaces it. mutex_ guards the queue, the flags and each change of a lane's worker, while
 * callbacks and the slow work of launching, running and ending workers happen outside it.
 * shutdown() joins the threads before it takes the workers away.
 */
#include "host/worker/worker_pool.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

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
    // A limit of 1500 ms is reported as 1.5 s. `why` matters only in the other branch, which also
    // covers a page that a second worker did not take.
    if (outcome == Worker::Outcome::TimedOut)
        f.description = "The page ran longer than its time limit of " +
                        formatDouble(double(request.limits.time.count()) / 1000.0) +
                        " s and was stopped (its worker process was killed)";
    else
        f.description = "The page's worker process ended (" + why + "): it crashed or ran out of memory";
    return f;
}

namespace {

// Puts the shared generations' descriptor into the launch settings, which each lane copies, so
// replacements get it too. It runs in the constructor's initializer list, so generations_ must be
// declared before options_ in the class.
WorkerPoolOptions sharing(WorkerPoolOptions options, const std::shared_ptr<StoreGenerations>& generations) {
    if (generations) options.launch.generationsFd = generations->fd();
    return options;
}

}  // namespace

WorkerPool::WorkerPool(WorkerPoolOptions options)
    : generations_(StoreGenerations::createShared()), options_(sharing(std::move(options), generations_)) {
    deathsWake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const unsigned n = std::max(1u, options_.workers);
    // All workers are launched before any thread starts: the threads walk lanes_ without expecting
    // it to grow, and a launch that throws leaves no running thread behind. Zero configured
    // workers still gives one lane. The metrics row stays in the lane's launch settings, so a
    // replacement worker counts into the same row.
    for (unsigned i = 0; i < n; ++i) {
        auto lane = std::make_unique<Lane>();
        lane->launch = options_.launch;
        lane->launch.metricsRow = i;
        lane->worker = Worker::launch(lane->launch);
        lanes_.push_back(std::move(lane));
    }
    for (auto& lane : lanes_) lane->thread = std::thread([this, l = lane.get()] { runLane(*l); });
    expiry_ = std::thread([this] { expireWaiting(); });
    if (deathsWake_ >= 0) deaths_ = std::thread([this] { watchDeaths(); });
}

// Call with mutex_ held. The old worker is returned rather than destroyed here because its
// destructor may wait up to about 100 ms for the process, so callers let it go after unlocking.
// Once the threads run, only the lane's own thread swaps its worker, which is why that thread may
// read lane.worker without the lock while others must take it.
std::unique_ptr<Worker> WorkerPool::swapWorker(Lane& lane, std::unique_ptr<Worker> fresh) {
    std::unique_ptr<Worker> old = std::move(lane.worker);
    lane.worker = std::move(fresh);
    // The new serial makes a death report about the previous worker void, and the write to
    // deathsWake_ makes watchDeaths() rebuild its list of descriptors.
    ++lane.serial;
    lane.dead = false;
    if (deathsWake_ >= 0) {
        const uint64_t one = 1;
        (void)!::write(deathsWake_, &one, sizeof one);
    }
    return old;
}

void WorkerPool::watchDeaths() {
    for (;;) {
        std::vector<pollfd> fds{{deathsWake_, POLLIN, 0}};
        std::vector<std::pair<Lane*, unsigned>> watched;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
            // A lane already marked dead is left out: its descriptor stays readable, so polling it
            // again would return at once, over and over, until the lane replaced the worker.
            for (auto& lane : lanes_)
                if (lane->worker && !lane->dead && lane->worker->pidfd() >= 0) {
                    fds.push_back({lane->worker->pidfd(), POLLIN, 0});
                    watched.emplace_back(lane.get(), lane->serial);
                }
        }
        // A worker replaced meanwhile wakes the poll (swapWorker), and its
        // report is told apart by the lane's serial.
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
        if (fds[0].revents != 0) {
            uint64_t count;
            (void)!::read(deathsWake_, &count, sizeof count);
        }
        bool any = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // fds[0] is the wake descriptor, so watched[i] belongs to fds[i + 1]: with two workers
            // watched, fds has three entries.
            for (size_t i = 0; i < watched.size(); ++i)
                if (fds[i + 1].revents != 0 && watched[i].first->serial == watched[i].second) {
                    watched[i].first->dead = true;
                    any = true;
                }
        }
        // Every lane is woken because only the flagged lane's own thread can replace its worker,
        // and notify_one() might wake another.
        if (any) ready_.notify_all();
    }
}

void WorkerPool::replaceEnded(Lane& lane) {
    std::unique_ptr<Worker> old;
    bool killing;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        old = swapWorker(lane, nullptr);
        killing = killing_;
    }
    if (old && !killing) {
        const pid_t pid = old->pid();
        // ended() blocks until the process has ended, so this is for workers known to be gone.
        // When the pool is killing its workers, the destructor reaps this one instead and nothing
        // is logged.
        const std::string why = old->ended();
        std::fprintf(stderr, "quorvel: worker %d ended while idle (%s); replaced\n", int(pid), why.c_str());
    }
    old.reset();
    replaceWorker(lane);
}

// A second call, such as the destructor's after an explicit shutdown, returns at once. Queued jobs
// are answered busy, but a page already running is waited for in join(), at the latest until its
// deadline unless killRunning() cuts it short.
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
    if (deathsWake_ >= 0) {
        const uint64_t one = 1;
        (void)!::write(deathsWake_, &one, sizeof one);
    }
    for (Job& job : left) job.done(busyOutput());
    for (auto& lane : lanes_) lane->thread.join();
    expiry_.join();
    if (deaths_.joinable()) deaths_.join();
    if (deathsWake_ >= 0) ::close(deathsWake_);
    deathsWake_ = -1;
    // Declared outside the locked block so that the workers are destroyed, and possibly waited
    // for, after mutex_ is released.
    std::vector<std::unique_ptr<Worker>> ending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& lane : lanes_) ending.push_back(std::move(lane->worker));
    }
}

WorkerPool::~WorkerPool() { shutdown(); }

uint64_t WorkerPool::submit(PageRequest request, Done done) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stopping_) {
            const uint64_t ticket = ++tickets_;
            waiting_.push_back(Job{std::move(request), std::move(done), std::chrono::steady_clock::now(), ticket});
            ready_.notify_one();
            return ticket;
        }
    }
    // A refused job is answered on the caller's thread before submit() returns, and outside the
    // lock, so the callback may call back into the pool. Ticket 0 stands for no queued job.
    done(busyOutput());
    return 0;
}

void WorkerPool::cancel(uint64_t ticket) {
    Job dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
            if (it->ticket != ticket) continue;
            dropped = std::move(*it);
            waiting_.erase(it);
            break;
        }
        // An empty callback means the ticket was not in the queue, so the page may be with a lane.
        // It is only marked and asked to stop here; runLane() still makes the one call of its
        // callback. Ticket 0 is ruled out because lanes without a job carry it.
        if (!dropped.done) {
            for (const auto& lane : lanes_) {
                if (lane->ticket != ticket || ticket == 0) continue;
                lane->cancelled = true;
                if (lane->page != 0 && lane->worker) lane->worker->stopPage(lane->page);
            }
            return;
        }
    }
    PageOutput out;
    out.clientGone = true;
    dropped.done(std::move(out));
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
        if (lane->worker) lane->worker->killGroup();
}

// Runs on the lane's own thread between pages, so a reload never interrupts a page. The generation
// is copied before the slow replacement: two reloads that take it from 3 to 5 beforehand cost one
// new worker, while one arriving during the replacement leaves a mismatch and causes another.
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
        old = swapWorker(lane, nullptr);
    }
    // The old process is ended before the new one is launched, so the lane does not have two at
    // once. If the launch fails, the lane stays without a worker until readyWorker() tries again.
    old.reset();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (killing_) return;  // stopping: no new worker
    }
    try {
        std::unique_ptr<Worker> fresh = Worker::launch(lane.launch);
        std::lock_guard<std::mutex> lock(mutex_);
        swapWorker(lane, std::move(fresh));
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
        // Jobs are queued in order of arrival, so the search stops at the first one young enough.
        // With a wait of 2000 ms and a check about every 50 ms, a job is turned away after roughly
        // 2000 to 2050 ms.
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
            ready_.wait(lock, [&] {
                return stopping_ || !waiting_.empty() || lane.generation != generation_ || lane.dead;
            });
            if (stopping_) return;
            // A dead worker is replaced before a job is taken, so the job stays in the queue for
            // other lanes meanwhile. A stale worker is renewed here only when nothing waits;
            // otherwise runOn() renews it before the page.
            if (lane.dead) {
                lock.unlock();
                replaceEnded(lane);
                continue;
            }
            if (waiting_.empty()) {
                lock.unlock();
                renewIfStale(lane);
                continue;
            }
            job = std::move(waiting_.front());
            waiting_.pop_front();
            lane.ticket = job.ticket;
            lane.cancelled = false;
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
                lost = swapWorker(lane, nullptr);
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            out.clientGone = out.clientGone || lane.cancelled;
            lane.ticket = 0;
            lane.cancelled = false;
        }
        job.done(std::move(out));
    }
}

// Returns nothing when lane.worker is set and can be given the page, else the output to answer
// with instead; runOn() relies on this when it uses lane.worker unchecked.
std::optional<PageOutput> WorkerPool::readyWorker(Lane& lane, const PageRequest& request) {
    try {
        // One that ended since the death watch last looked is replaced
        // before the page is handed to it.
        if (lane.worker && lane.worker->exited()) replaceEnded(lane);
        bool killing;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            killing = killing_;
        }
        if (!lane.worker && killing) return busyOutput();
        if (!lane.worker) {
            std::unique_ptr<Worker> fresh = Worker::launch(lane.launch);
            std::lock_guard<std::mutex> lock(mutex_);
            swapWorker(lane, std::move(fresh));
        }
    } catch (const std::exception& e) {
        PageOutput out;
        out.failure = PageFailure{kHostSource, errors::kUnspecified, "No worker process could be started", request.page, 0};
        std::fprintf(stderr, "quorvel: %s\n", e.what());
        return out;
    }
    return std::nullopt;
}

PageOutput WorkerPool::runOn(Lane& lane, const PageRequest& request) {
    PageOutput out;
    renewIfStale(lane);
    if (std::optional<PageOutput> failed = readyWorker(lane, request)) return std::move(*failed);
    // Set once, after any renewal, so a retry on a fresh worker shares it: with a limit of 30 s
    // and a grace of 5 s the worker is killed 35 s from here.
    const auto deadline = std::chrono::steady_clock::now() + request.limits.time + options_.grace;
    {
        // From here a cancel() reaches the worker; one that came earlier
        // means the page need not run at all.
        std::lock_guard<std::mutex> lock(mutex_);
        // The empty output is never shown as a page, since runLane() marks it clientGone from the
        // same flag.
        if (lane.cancelled) return out;
        lane.page = lane.worker->nextPage();
    }
    std::string why;
    const auto ran = std::chrono::steady_clock::now();
    Worker::Outcome outcome =
        lane.worker->run(request, deadline, out, why, options_.answers.get(), options_.roomWait);
    if (outcome == Worker::Outcome::NotTaken) {
        // It ended just before: the page never reached it, so it goes to a
        // fresh worker once.
        std::fprintf(stderr, "quorvel: worker %d ended before its page reached it (%s); replaced\n",
                     int(lane.worker->pid()), why.c_str());
        replaceWorker(lane);
        if (std::optional<PageOutput> failed = readyWorker(lane, request)) return std::move(*failed);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lane.page = lane.worker->nextPage();
        }
        outcome = lane.worker->run(request, deadline, out, why, options_.answers.get(), options_.roomWait);
    }
    metrics::pageRan(std::chrono::steady_clock::now() - ran);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lane.page = 0;
    }
    if (outcome != Worker::Outcome::Answered) {
        std::fprintf(stderr, "quorvel: worker %d lost: %s\n", int(lane.worker->pid()),
                     outcome == Worker::Outcome::TimedOut ? "killed past the page's deadline" : why.c_str());
        out = PageOutput{};
        out.failure = workerLostFailure(request, outcome, why);
        metrics::workerLost(outcome == Worker::Outcome::TimedOut ? metrics::WorkerLoss::Killed
                                                                 : metrics::WorkerLoss::Crashed);
    }
    // With a maximum of 500, the worker goes after its 500th answer; 0 sets no maximum. A shared
    // body in `out` stays mapped after its worker is replaced.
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
