#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>

#include "platform/export.h"

namespace qv::metrics {

// The counters that `quorvel serve` reports on its metrics listener. They
// live in one block of memory that the front process and its workers share
// (a sealed-size memory file the front makes and each worker maps), so a
// worker counts its cache hits or directory searches where the front reads
// them, and a count survives the worker that made it. Every count is a
// relaxed atomic add: no lock, no system call on a request's path. Outside
// a server (quorvel page, quorvel tree, the tests) the counts go to a block
// of the process's own.

using Counter = std::atomic<uint64_t>;
static_assert(Counter::is_always_lock_free, "counters in shared memory must be lock-free");

// Upper bounds of the duration histograms' buckets, in nanoseconds; a
// bucket holds the observations above the previous bound up to its own.
inline constexpr uint64_t kBucketBoundsNs[] = {
    500'000,       1'000'000,     2'500'000,     5'000'000,     10'000'000,     25'000'000,
    50'000'000,    100'000'000,   250'000'000,   500'000'000,   1'000'000'000,  2'500'000'000,
    5'000'000'000, 10'000'000'000, 30'000'000'000,
};
inline constexpr size_t kBuckets = std::size(kBucketBoundsNs) + 1;  // the last one: above every bound

// Durations, bucketed as they come; the exposition adds the buckets up.
struct Histogram {
    Counter buckets[kBuckets];
    Counter sumNs;
    void observe(std::chrono::nanoseconds duration) noexcept {
        const uint64_t ns = duration.count() < 0 ? 0 : uint64_t(duration.count());
        size_t i = 0;
        while (i < std::size(kBucketBoundsNs) && ns > kBucketBoundsNs[i]) ++i;
        buckets[i].fetch_add(1, std::memory_order_relaxed);
        sumNs.fetch_add(ns, std::memory_order_relaxed);
    }
};

// What a request was for.
enum class Route : uint8_t { Page, EditorSave, Static, Health, Other, Count };
// The first digit of an answer's status, less one (1xx is 0 ... 5xx is 4).
inline constexpr size_t kStatusClasses = 5;
enum class Cache : uint8_t { Tree, View, Render, Page, Count };
enum class WorkerLoss : uint8_t { Crashed, Killed, Count };
enum class Replacement : uint8_t { Lost, OverMemory, MaxRequests, Reload, Count };
enum class LimitStop : uint8_t { Time, Memory, Count };
enum class Login : uint8_t { Success, Refused, Throttled, Count };

template <typename E>
constexpr size_t countOf() {
    return size_t(E::Count);
}

// What one worker lane counts: the lane's workers one after the other,
// each writing only its own row, so workers do not share cache lines.
// The counters keep growing across the lane's workers; the gauges are the
// running worker's and start again at zero with each new one.
struct alignas(64) WorkerRow {
    Counter cacheHits[countOf<Cache>()];
    Counter cacheMisses[countOf<Cache>()];
    Counter cacheEvictions[countOf<Cache>()];
    Counter cacheBytes[countOf<Cache>()];  // gauge
    Counter limitStops[countOf<LimitStop>()];
    Counter directoryRequests;
    Counter directoryFailures;
    Histogram directorySeconds;
    Counter staleTreeLoads;  // loads given a stale copy (TreeStaleSeconds)
};

struct alignas(64) Block {
    static constexpr size_t kWorkerRows = 1024;  // the most workers a server may run

    // Counted by the front process.
    Counter requests[countOf<Route>()][kStatusClasses];
    Histogram requestSeconds[countOf<Route>()][kStatusClasses];
    Histogram pageSeconds;       // a page's run on its worker
    Histogram queueWaitSeconds;  // a page's wait for a free worker
    Counter busyRefusals;        // pages answered 503: no worker became free
    Counter workerStarts;
    Counter workerLosses[countOf<WorkerLoss>()];
    Counter workerReplacements[countOf<Replacement>()];
    Counter deadlineKills;  // pages whose worker was killed past the time limit
    Counter logins[countOf<Login>()];
    // Counted by the workers, one row each.
    WorkerRow workers[kWorkerRows];
};

// The block this process counts into: the one installed by install(), else
// the process's own.
QV_API Block& block() noexcept;
// This process's row: the one install() named, else row 0.
QV_API WorkerRow& row() noexcept;

// A block in a new shared memory file, which worker processes map with
// openShared. Null when the system refuses one.
class QV_API SharedBlock {
public:
    static std::shared_ptr<SharedBlock> create();
    // Maps the block that create() made in another process; null when `fd`
    // is no such file.
    static std::shared_ptr<SharedBlock> openShared(int fd);
    ~SharedBlock();
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;

    Block& counters() const { return *block_; }
    int fd() const { return fd_; }

private:
    SharedBlock(Block* block, int fd) : block_(block), fd_(fd) {}
    Block* block_;
    int fd_;
};

// Makes `shared` this process's block, counting into row `row` (a worker's
// lane; its gauges are reset). Kept alive until replaced.
QV_API void install(std::shared_ptr<SharedBlock> shared, size_t row = 0);

inline void add(Counter& counter, uint64_t amount = 1) noexcept {
    counter.fetch_add(amount, std::memory_order_relaxed);
}

// The one-line hooks of the code that counts.
inline void cacheHit(Cache cache) noexcept { add(row().cacheHits[size_t(cache)]); }
inline void cacheMiss(Cache cache) noexcept { add(row().cacheMisses[size_t(cache)]); }
inline void cacheEvicted(Cache cache) noexcept { add(row().cacheEvictions[size_t(cache)]); }
inline void cacheHolds(Cache cache, size_t bytes) noexcept {
    row().cacheBytes[size_t(cache)].store(bytes, std::memory_order_relaxed);
}
inline void limitStopped(LimitStop limit) noexcept { add(row().limitStops[size_t(limit)]); }
// A load of a tree whose store could not be read again got its last good copy.
inline void staleTreeServed() noexcept { add(row().staleTreeLoads); }
// A search sent to the directory server, how long it took and whether it
// failed.
QV_API void directorySearched(std::chrono::nanoseconds took, bool failed) noexcept;
// Counts one directory search when it goes out of scope.
struct DirectorySearch {
    std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
    bool failed = true;
    ~DirectorySearch() { directorySearched(std::chrono::steady_clock::now() - began, failed); }
};
inline void login(Login result) noexcept { add(block().logins[size_t(result)]); }

}  // namespace qv::metrics
