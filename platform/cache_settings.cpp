/*
 * Keeps the tree cache limit in one atomic that the whole process shares, so threads read or
 * replace it without a lock.
 */
#include "platform/cache_settings.h"

#include <atomic>

namespace qv {
namespace {
std::atomic<size_t> g_treeCacheBytes{0};
}

CacheSettings currentCacheSettings() { return CacheSettings{g_treeCacheBytes.load(std::memory_order_relaxed)}; }

void installCacheSettings(CacheSettings settings) {
    g_treeCacheBytes.store(settings.treeCacheBytes, std::memory_order_relaxed);
}

}  // namespace qv
