#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/export.h"

namespace qv {

// How many saves each store has seen, counted where every process of one
// server sees the same numbers: a worker that saves a tree bumps its
// store's counter, and the caches of all workers compare the counter they
// loaded with against the current one. Stores are hashed onto a fixed
// number of counters, so two stores may share one; that costs an extra
// reload, never a stale tree.
class QV_API StoreGenerations {
public:
    static constexpr size_t kCounters = 4096;

    // Counters of this process alone.
    StoreGenerations();
    ~StoreGenerations();
    StoreGenerations(const StoreGenerations&) = delete;
    StoreGenerations& operator=(const StoreGenerations&) = delete;

    // Counters in a new shared memory file, whose descriptor (fd()) a
    // process started later maps with openShared. Null when the system
    // refuses one.
    static std::shared_ptr<StoreGenerations> createShared();
    // Maps the counters that createShared made in another process; null
    // when `fd` is no such file.
    static std::shared_ptr<StoreGenerations> openShared(int fd);
    // The shared memory file (-1 for counters of this process alone).
    int fd() const { return fd_; }

    // The generation of a store (its file path or connection string):
    // changes whenever the store or everything is bumped.
    uint64_t of(std::string_view store) const;
    void bump(std::string_view store);
    // Marks every store changed (a save of the registry itself).
    void bumpAll();

private:
    StoreGenerations(uint64_t* counters, int fd);
    uint64_t* counters_;
    int fd_ = -1;
    bool mapped_ = false;
};

// The generations that saves in this process bump: the shared counters
// installed by a server's worker (installStoreGenerations), else counters
// of this process alone.
QV_API StoreGenerations& storeGenerations();
QV_API void installStoreGenerations(std::shared_ptr<StoreGenerations> generations);

}  // namespace qv
