#pragma once

#include <string>

namespace qv {

class Tree;

// An exclusive lock on one tree's store, shared by every process of this
// machine that takes it (flock on a lock file in the temporary folder,
// named by a digest of the store's identity: the real path of a text file,
// or the connection and select strings of a database tree). It serialises
// "compare the stored version, then save" against other saves through it.
// The operating system drops the lock when the process ends, however it ends.
// It does not reach other machines sharing one database.
class StoreLock {
public:
    StoreLock() = default;
    ~StoreLock() { release(); }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    // Waits up to `timeoutMs` for the lock on `tree`'s store. Raises
    // core_errors::kLockTree (1210) when the lock file cannot be opened or
    // the wait runs out. Taking it again first releases the one held.
    void acquire(const Tree& tree, int timeoutMs = 10000);
    void release() noexcept;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace qv
