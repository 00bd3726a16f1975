#include "core/guard/store_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/core_errors.h"
#include "core/guard/digest.h"
#include "core/tree/tree.h"

namespace qv {
namespace {

// What names the store: two trees with the same store share one lock.
std::string storeIdentity(const Tree& tree) {
    if (tree.dataSource() == "ODBC") return "odbc\n" + tree.connectString() + "\n" + tree.sqlSelectString();
    char real[PATH_MAX];
    const std::string& path = tree.physicalPath();
    // A file that does not exist yet is named by its path as given.
    return "file\n" + std::string(::realpath(path.c_str(), real) ? real : path.c_str());
}

std::string lockFileName(const std::string& identity) {
    Digest digest;
    digest.add(identity);
    return "quorvel-tree-" + digest.hex() + ".lock";
}

std::string temporaryFolder() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

}  // namespace

void StoreLock::acquire(const Tree& tree, int timeoutMs) {
    release();
    // The name is a digest: nothing from the tree's settings reaches the path.
    const std::string path = temporaryFolder() + "/" + lockFileName(storeIdentity(tree));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) throw core_errors::kLockTree.raised(tree.name(), std::strerror(errno));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            const int err = errno;
            ::close(fd);
            throw core_errors::kLockTree.raised(tree.name(), std::strerror(err));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            throw core_errors::kLockTree.raised(tree.name(), "another save of the tree is still running");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    fd_ = fd;
}

void StoreLock::release() noexcept {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace qv
