/*
 * Counts saves in an array of 64-bit counters, held either on the heap or in a shared memory file
 * that several processes map. Savers add to a store's counter or to counter 0, and readers compare
 * the sum of the two with one they kept. The process uses the installed instance, or a local one
 * while none is installed.
 */
#include "platform/store_generations.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

namespace qv {
namespace {

constexpr size_t kBytes = StoreGenerations::kCounters * sizeof(uint64_t);

std::atomic_ref<uint64_t> counter(uint64_t* counters, size_t i) { return std::atomic_ref<uint64_t>(counters[i]); }

// Counter 0 counts the saves of everything; the stores share the others.
size_t slotOf(std::string_view store) {
    // Gives 1 to 4095, so no store lands on counter 0.
    return 1 + std::hash<std::string_view>{}(store) % (StoreGenerations::kCounters - 1);
}

std::mutex g_mutex;
std::shared_ptr<StoreGenerations> g_installed;

}  // namespace

StoreGenerations::StoreGenerations() : counters_(new uint64_t[kCounters]()) {}

StoreGenerations::StoreGenerations(uint64_t* counters, int fd) : counters_(counters), fd_(fd), mapped_(true) {}

StoreGenerations::~StoreGenerations() {
    if (!mapped_) {
        delete[] counters_;
        return;
    }
    ::munmap(counters_, kBytes);
    ::close(fd_);
}

std::shared_ptr<StoreGenerations> StoreGenerations::createShared() {
    int fd = ::memfd_create("quorvel-store-generations", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    // Growing the empty file fills it with zero bytes, so the counters start at 0.
    if (::ftruncate(fd, off_t(kBytes)) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::shared_ptr<StoreGenerations> mapped = openShared(fd);
    // openShared takes over the descriptor only when it succeeds, after which the destructor
    // closes it; on failure it is still the caller's.
    if (!mapped) ::close(fd);
    return mapped;
}

std::shared_ptr<StoreGenerations> StoreGenerations::openShared(int fd) {
    struct stat st{};
    // The size must be exactly 4096 * 8 = 32768 bytes, since touching mapped pages beyond the end
    // of a shorter file would kill the process with SIGBUS.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) != kBytes) return nullptr;
    void* p = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return nullptr;
    return std::shared_ptr<StoreGenerations>(new StoreGenerations(static_cast<uint64_t*>(p), fd));
}

uint64_t StoreGenerations::of(std::string_view store) const {
    // Both counters only grow, so their sum changes whenever either does.
    return counter(counters_, 0).load(std::memory_order_acquire) +
           counter(counters_, slotOf(store)).load(std::memory_order_acquire);
}

void StoreGenerations::bump(std::string_view store) {
    counter(counters_, slotOf(store)).fetch_add(1, std::memory_order_acq_rel);
}

void StoreGenerations::bumpAll() { counter(counters_, 0).fetch_add(1, std::memory_order_acq_rel); }

StoreGenerations& storeGenerations() {
    static StoreGenerations local;
    std::lock_guard lock(g_mutex);
    return g_installed ? *g_installed : local;
}

void installStoreGenerations(std::shared_ptr<StoreGenerations> generations) {
    std::lock_guard lock(g_mutex);
    g_installed = std::move(generations);
}

}  // namespace qv
