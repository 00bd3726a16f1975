/*
 * Takes the machine-wide lock through the tree's store kind and turns each way of not getting it
 * into kLockTree.
 */
#include "core/tree/store_lock.h"

#include "core/core_errors.h"
#include "core/tree/store_kind.h"
#include "core/tree/tree.h"

#include "platform/services.h"

namespace qv {

std::unique_ptr<FileLock> lockRunFolder(int timeoutMs) {
    const std::shared_ptr<FileSystem> files = currentFileSystem();
    return files->lockFile(files->runFolder() + "/quorvel-tree", timeoutMs);
}

void StoreLock::acquire(const Tree& tree, int timeoutMs) {
    // Releasing first means that a failed attempt leaves nothing held, not the earlier lock.
    release();
    const StoreKind* kind = storeKindFor(tree.dataSource());
    if (!kind) throw core_errors::kLockTree.raised(tree.name(), "the tree has no store");
    try {
        lock_ = kind->lockOnThisMachine(tree, timeoutMs);
    } catch (const Error& e) {
        throw core_errors::kLockTree.raised(tree.name(), e.description());
    }
    // Null means the wait ran out; other failures arrive as an Error above.
    if (!lock_) throw core_errors::kLockTree.raised(tree.name(), "another save of the tree is still running");
}

}  // namespace qv
