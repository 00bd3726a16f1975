#pragma once

#include <memory>

#include "platform/file/file_system.h"

namespace qv {

class Tree;

// How long a save waits for another one of the same store.
inline constexpr int kStoreLockMs = 10000;

// This machine's lock for a store that is no file (a database tree): the
// run folder's (FileSystem::runFolder); null when the wait runs out.
std::unique_ptr<FileLock> lockRunFolder(int timeoutMs);

// An exclusive lock on one tree's store that every process of this machine
// shares (StoreKind::lockOnThisMachine: the folder of a text or legacy
// file, which no save's rename can take away, or the run folder for a
// database tree); no lock file is made. It serialises a page's work on the
// store against other locked work and against checked saves of files. The
// operating system drops it when the process ends, however it ends. It does
// not reach other machines: there the checked save's transaction orders
// the saves of a database tree.
class StoreLock {
public:
    StoreLock() = default;
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    // Waits up to `timeoutMs` for the lock on `tree`'s store. Raises
    // core_errors::kLockTree (1210) when the lock cannot be taken or the
    // wait runs out. Taking it again first releases the one held.
    void acquire(const Tree& tree, int timeoutMs = kStoreLockMs);
    void release() noexcept { lock_.reset(); }
    bool held() const { return lock_ != nullptr; }

private:
    std::unique_ptr<FileLock> lock_;
};

}  // namespace qv
