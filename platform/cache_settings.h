#pragma once

#include <cstddef>

#include "platform/export.h"

namespace qv {

// What the caches of this process may hold. Everything is off until the host
// turns it on: `quorvel serve` does in its worker processes, whose state
// lives across requests; a single page run, the tree command and tests that
// do not ask for it load every tree from its store.
struct CacheSettings {
    // The bytes that loaded trees may take in the tree cache (0: no cache).
    size_t treeCacheBytes = 0;
};

QV_API CacheSettings currentCacheSettings();
QV_API void installCacheSettings(CacheSettings settings);

}  // namespace qv
