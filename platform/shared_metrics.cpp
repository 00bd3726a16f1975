#include "platform/shared_metrics.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <vector>

namespace qv::metrics {
namespace {

Block g_own;
std::atomic<Block*> g_block{&g_own};
std::atomic<WorkerRow*> g_row{&g_own.workers[0]};
std::mutex g_installMutex;
// Every block installed stays mapped: a thread may still be counting into
// one installed before.
std::vector<std::shared_ptr<SharedBlock>> g_installed;

}  // namespace

Block& block() noexcept { return *g_block.load(std::memory_order_acquire); }

WorkerRow& row() noexcept { return *g_row.load(std::memory_order_acquire); }

void directorySearched(std::chrono::nanoseconds took, bool failed) noexcept {
    WorkerRow& r = row();
    add(r.directoryRequests);
    if (failed) add(r.directoryFailures);
    r.directorySeconds.observe(took);
}

std::shared_ptr<SharedBlock> SharedBlock::create() {
    // Sealed against shrinking and growing, so a mapping can never lose its
    // pages under a process that counts into them.
    int fd = ::memfd_create("quorvel-metrics", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return nullptr;
    if (::ftruncate(fd, off_t(sizeof(Block))) != 0 ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::shared_ptr<SharedBlock> shared = openShared(fd);
    if (!shared) ::close(fd);
    return shared;
}

std::shared_ptr<SharedBlock> SharedBlock::openShared(int fd) {
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) != sizeof(Block)) return nullptr;
    void* p = ::mmap(nullptr, sizeof(Block), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return nullptr;
    // A new memory file reads as zeros: every counter starts at 0.
    return std::shared_ptr<SharedBlock>(new SharedBlock(static_cast<Block*>(p), fd));
}

SharedBlock::~SharedBlock() {
    ::munmap(block_, sizeof(Block));
    ::close(fd_);
}

void install(std::shared_ptr<SharedBlock> shared, size_t row) {
    std::lock_guard lock(g_installMutex);
    Block* into = shared ? &shared->counters() : &g_own;
    WorkerRow& own = into->workers[row < Block::kWorkerRows ? row : 0];
    for (Counter& bytes : own.cacheBytes) bytes.store(0, std::memory_order_relaxed);
    g_row.store(&own, std::memory_order_release);
    g_block.store(into, std::memory_order_release);
    if (shared) g_installed.push_back(std::move(shared));
}

}  // namespace qv::metrics
