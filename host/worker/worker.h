#pragma once

#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "host/byte_budget.h"
#include "host/worker/page_wire.h"

namespace qv {

// One worker process: it runs pages one after the other (the engine, the
// component objects and whatever else a page touches live there, never in
// the front process) and answers each over its socket. The worker's whole
// address space is bounded (see serveAsWorker), and the front enforces the
// deadline from outside: a worker that does not answer in time is killed.
// A worker keeps running between requests, so state that should outlive a
// request (caches) can live in it. Each worker leads its own process group,
// killed whole when the worker is killed or found ended, so no process that
// a page's driver started outlives it.
class Worker {
public:
    // How a worker process is started for the server: this program again
    // ("quorvel __worker"), so that it starts with one thread and nothing of
    // the front process's state.
    struct Launch {
        size_t memoryBytes = ScriptLimits{}.memoryBytes;
        std::string directoryFile;    // empty: none
        std::string directoryConfig;  // the LDAP settings, with an ldap:// directory
        // The bytes the worker's tree cache may hold (0: no cache).
        size_t treeCacheBytes = 0;
        // The store generations that all workers of the server share (a
        // shared memory file; -1: the worker counts its own saves only).
        int generationsFd = -1;
        // The metrics that the server's processes share (-1: the worker
        // counts into memory of its own), and the worker's row in them.
        int metricsFd = -1;
        unsigned metricsRow = 0;
    };
    // Raises std::runtime_error when the process cannot be started.
    static std::unique_ptr<Worker> launch(const Launch& how);

    // Ends the worker: closes its socket, which makes an idle worker exit,
    // and kills it if it has not after a short wait.
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    enum class Outcome { Answered, TimedOut, Ended, NotTaken };
    // Runs one page. Answered: `out` holds what the page produced. TimedOut:
    // no answer by `deadline`; the worker has been killed. Ended: the worker
    // died (a crash, its memory bound); `why` says how. NotTaken: the worker
    // had ended before the request could be written to it.
    //
    // A body that comes over the socket is read into the front's memory
    // only once `answers` (when given) holds room for it, waited for up to
    // `roomWait` from the answer's arrival; without room in time `out` is
    // busy (503), and a body larger than one answer may hold fails the
    // page. Either way the body is read past and dropped, so the worker
    // stays usable.
    Outcome run(const PageRequest& request, std::chrono::steady_clock::time_point deadline, PageOutput& out,
                std::string& why, ByteBudget* answers = nullptr,
                std::chrono::milliseconds roomWait = {});

    pid_t pid() const { return pid_; }
    unsigned served() const { return served_; }
    // The number that the next run() gives its page (the worker numbers its
    // pages the same way), and a request to stop the page of that number
    // if it is still running (see page_cancel.h).
    uint32_t nextPage() const { return sent_ + 1; }
    void stopPage(uint32_t number) const;
    // A descriptor that becomes readable when the process ends (-1 where
    // the system has none).
    int pidfd() const { return pidfd_; }
    // True when the process has ended (it is not reaped yet).
    bool exited() const;
    // Reaps a worker that has ended by itself; says how it ended.
    std::string ended() { return reap(false); }
    // Kills the worker's process group (the worker and what it started).
    void killGroup() const { ::kill(-pid_, SIGKILL); }

private:
    Worker(pid_t pid, int fd, int pidfd) : pid_(pid), fd_(fd), pidfd_(pidfd) {}
    // Reaps the process (killing it first when `kill`) and kills what is
    // left of its process group; returns how it ended.
    std::string reap(bool kill);

    pid_t pid_;
    int fd_;
    int pidfd_;
    // The worker's shared memory for bodies, once it has passed it; the
    // bodies in it keep it mapped after the worker is gone.
    std::shared_ptr<BodyArena> bodies_;
    unsigned served_ = 0;
    uint32_t sent_ = 0;
    std::atomic<bool> reaped_{false};  // read by stopPage() on another thread
};

// The failure of a page whose body of `bytes` is larger than the
// `most` bytes that the front keeps for one answer.
PageFailure answerTooLargeFailure(const PageRequest& request, uint64_t bytes, size_t most);

// The worker's side: bounds the process's address space (boundAddressSpace),
// then serves page requests from `fd` until the front closes it, sending
// bodies through shared memory where they fit (see BodyArena). Returns the
// exit status.
int serveAsWorker(int fd, size_t memoryBytes);

// Bounds this process's address space to its size now plus `memoryBytes`
// plus room for libraries loaded later (database drivers) and the answer
// (nothing in a sanitizer build).
void boundAddressSpace(size_t memoryBytes);

// Runs one page in this process. A page that exhausts the address space
// fails with the memory-limit report (memoryLimitReached), and the output asks for the process to be retired. The page
// writes into `body` (its memory, or the region it was placed in) and its
// body is there afterwards; an empty body when the page ran out of memory.
PageOutput runPageWithin(const PageRequest& request, size_t memoryBytes, ResponseBody& body);

// The fixed room above the memory limit (see serveAsWorker).
inline constexpr size_t kWorkerRoomBytes = size_t(128) << 20;

}  // namespace qv
