#include "platform/file/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>

namespace qv {
namespace {

using files::fileError;

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now and reports the result (a delayed write error shows here).
    int close() { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

// Writes all of `data`, retrying short writes; returns 0 or an errno.
int writeAll(int fd, std::string_view data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return 0;
}

// Writes, flushes and closes a file just created; returns 0 or an errno.
int finishNewFile(Fd& fd, std::string_view content, bool sync) {
    if (int err = writeAll(fd.get(), content)) return err;
    if (sync && ::fsync(fd.get()) != 0) return errno;
    if (fd.close() != 0) return errno;
    return 0;
}

// The path that a write to `path` really replaces: the file a symbolic link
// points at, so that replacing it keeps the link.
std::string replacedPath(const std::string& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
        if (real) return real.get();
    }
    return path;
}

std::atomic<uint64_t> gTempCounter{0};


// The new file of a replacement. It lies in the same folder as the file it
// replaces, so the rename cannot cross file systems. Where the file system
// allows it, it is an unnamed file, which vanishes by itself if the process
// dies meanwhile, and is given a temporary name (unique to this process and
// call) only for the moment of the rename; elsewhere it has that name from
// the start and is removed again unless committed.
class PosixReplacingFile final : public ReplacingFile {
public:
    explicit PosixReplacingFile(const std::string& path)
        : path_(path),
          target_(replacedPath(path)),
          temp_(target_ + ".~" + std::to_string(::getpid()) + "-" + std::to_string(++gTempCounter) + ".new"),
          fd_(openNew()) {
        if (fd_.get() < 0) throw fileError(errno, path_);
        struct stat old{};
        if (::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
            (void)::fchmod(fd_.get(), old.st_mode & 07777);
            (void)!::fchown(fd_.get(), old.st_uid, old.st_gid);  // kept when allowed, else ours
        }
    }
    ~PosixReplacingFile() override {
        if (named_ && !committed_) ::unlink(temp_.c_str());
    }

    void write(std::string_view bytes) override {
        if (int err = writeAll(fd_.get(), bytes)) throw fileError(err, path_);
    }

    void commit() override {
        int err = ::fsync(fd_.get()) != 0 ? errno : 0;
        if (err == 0 && unnamed_) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp_.c_str(), AT_SYMLINK_FOLLOW) != 0)
                err = errno;
            else
                named_ = true;
        }
        // An unnamed file is renamed at once and closed after, so its name
        // lives only between the two calls.
        if (!unnamed_ && fd_.close() != 0 && err == 0) err = errno;
        if (err == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0) err = errno;
        if (err == 0) committed_ = true;
        if (unnamed_ && fd_.close() != 0 && err == 0) err = errno;
        if (err != 0) throw fileError(err, path_);
    }

private:
    int openNew() {
        const size_t slash = target_.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target_.substr(0, slash);
        int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        unnamed_ = fd >= 0;
        if (!unnamed_) fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        named_ = fd >= 0 && !unnamed_;
        return fd;
    }

    const std::string path_;    // as the caller named it, for errors
    const std::string target_;  // the file really replaced
    const std::string temp_;
    bool unnamed_ = false, named_ = false, committed_ = false;
    Fd fd_;
};

// Closes a folder stream when it goes out of scope.
struct FolderCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

// A file held by an exclusive flock on its open descriptor: the kernel drops
// the lock of a process however it ends, so a sweep that gets the lock knows
// the holder is gone.
class PosixHeldFile final : public HeldFile {
public:
    PosixHeldFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    ~PosixHeldFile() override {
        // Unlinked while still locked, so no sweep can see it unlocked.
        ::unlink(path_.c_str());
        ::close(fd_);
    }
    const std::string& path() const override { return path_; }

private:
    const std::string path_;
    const int fd_;
};

// The folder of a path: what comes before its last "/", "." when it has none.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

class PosixFileLock final : public FileLock {
public:
    explicit PosixFileLock(int fd) : fd_(fd) {}
    ~PosixFileLock() override { ::close(fd_); }  // closing drops the flock

private:
    const int fd_;
};

class PosixFileSystem final : public FileSystem {
public:
    std::string readWhole(const std::string& path) override {
        // Non-blocking so that opening a pipe cannot wait for a writer.
        Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (fd.get() < 0) throw fileError(errno, path);
        struct stat st{};
        if (::fstat(fd.get(), &st) != 0) throw fileError(errno, path);
        if (S_ISDIR(st.st_mode)) throw fileError(EISDIR, path);
        if (!S_ISREG(st.st_mode)) throw files::notPlainFile(path);
        std::string content;
        size_t size = static_cast<size_t>(st.st_size);
        content.resize(size);
        size_t used = 0;
        for (;;) {
            if (used == content.size()) content.resize(content.size() + 65536);  // the file grew meanwhile
            ssize_t n = ::read(fd.get(), content.data() + used, content.size() - used);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw fileError(errno, path);
            }
            if (n == 0) break;
            used += static_cast<size_t>(n);
        }
        content.resize(used);
        return content;
    }

    std::unique_ptr<ReplacingFile> openReplacing(const std::string& path) override {
        return std::make_unique<PosixReplacingFile>(path);
    }

    void createNew(const std::string& path, std::string_view content) override {
        Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
        if (fd.get() < 0) throw fileError(errno, path);
        if (int err = finishNewFile(fd, content, false)) {
            ::unlink(path.c_str());
            throw fileError(err, path);
        }
    }

    std::string createUnique(const std::string& stem, const std::string& suffix, std::string_view content) override {
        for (uint32_t n = 1;; ++n) {
            std::string path = n == 1 ? stem + suffix : stem + "_" + std::to_string(n) + suffix;
            Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
            if (fd.get() < 0) {
                if (errno == EEXIST && n < 100000) continue;
                throw fileError(errno, path);
            }
            if (int err = finishNewFile(fd, content, false)) {
                ::unlink(path.c_str());
                throw fileError(err, path);
            }
            return path;
        }
    }

    std::unique_ptr<HeldFile> createHeld(const std::string& stem, const std::string& suffix,
                                         std::string_view content) override {
        for (uint32_t n = 1;; ++n) {
            std::string path = n == 1 ? stem + suffix : stem + "_" + std::to_string(n) + suffix;
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
            if (fd < 0) {
                if (errno == EEXIST && n < 100000) continue;
                throw fileError(errno, path);
            }
            // Locked before anything is written; a sweep also spares files
            // younger than a second, which covers the moment in between.
            ::flock(fd, LOCK_EX);
            auto held = std::make_unique<PosixHeldFile>(path, fd);
            if (int err = writeAll(fd, content)) throw fileError(err, path);  // `held` removes it
            return held;
        }
    }

    void removeAbandoned(const std::string& folder, std::string_view prefix, std::string_view suffix,
                         bool (*middleMatches)(std::string_view)) noexcept override {
        DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
        if (!dir) return;
        const std::unique_ptr<DIR, FolderCloser> closer(dir);
        const time_t now = ::time(nullptr);
        while (const dirent* entry = ::readdir(dir)) {
            std::string_view name = entry->d_name;
            if (name.size() < prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
                name.substr(name.size() - suffix.size()) != suffix ||
                !middleMatches(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size())))
                continue;
            const int fd =
                ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
            if (fd < 0) continue;
            struct stat st{};
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime + 1 < now &&
                ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                // Still the same file under that name (not one made since)?
                struct stat named{};
                if (::fstatat(::dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                    named.st_ino == st.st_ino && named.st_dev == st.st_dev)
                    ::unlinkat(::dirfd(dir), entry->d_name, 0);
            }
            ::close(fd);
        }
    }

    void remove(const std::string& path) override {
        if (::unlink(path.c_str()) != 0) throw fileError(errno, path);
    }

    FileStatus stat(const std::string& path) override {
        struct stat st{};
        FileStatus status;
        if (::stat(path.c_str(), &st) != 0) {
            status.error = errno;
            return status;
        }
        status.kind = S_ISREG(st.st_mode)   ? FileStatus::Kind::Regular
                      : S_ISDIR(st.st_mode) ? FileStatus::Kind::Directory
                                            : FileStatus::Kind::Other;
        status.modified = dateFromUnixTime(static_cast<int64_t>(st.st_mtim.tv_sec));
        status.device = static_cast<uint64_t>(st.st_dev);
        status.inode = static_cast<uint64_t>(st.st_ino);
        status.size = static_cast<int64_t>(st.st_size);
        status.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        return status;
    }

    std::string canonicalPath(const std::string& path) override {
        char real[PATH_MAX];
        if (::realpath(path.c_str(), real)) return real;
        const size_t slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (name.empty() || name == "." || name == ".." || !::realpath(folderOf(path).c_str(), real)) return path;
        const std::string folder = real;
        return (folder == "/" ? folder : folder + "/") + name;
    }

    std::unique_ptr<FileLock> lockFile(const std::string& path, int timeoutMs) override {
        const std::string folder = folderOf(canonicalPath(path));
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) throw fileError(errno, folder);
        auto lock = std::make_unique<PosixFileLock>(fd);
        timespec start{};
        ::clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
            if (errno != EWOULDBLOCK && errno != EINTR) throw fileError(errno, folder);
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            const int64_t waitedMs = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
            if (waitedMs >= timeoutMs) return nullptr;
            const timespec pause{0, 2'000'000};
            ::nanosleep(&pause, nullptr);
        }
    }

    std::string runFolder() override {
        for (const char* name : {"RUNTIME_DIRECTORY", "XDG_RUNTIME_DIR", "TMPDIR"}) {
            const char* value = std::getenv(name);
            if (!value || !*value) continue;
            // systemd lists several folders separated by ":" when a unit asks for several.
            const std::string folder(value, std::strcspn(value, ":"));
            if (!folder.empty()) return folder;
        }
        return "/tmp";
    }

    std::vector<std::string> list(const std::string& folder) override {
        std::unique_ptr<DIR, FolderCloser> dir(::opendir(folder.c_str()));
        if (!dir) throw fileError(errno, folder);
        std::vector<std::string> names;
        errno = 0;
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
        if (errno != 0) throw fileError(errno, folder);
        return names;
    }
};

}  // namespace

std::shared_ptr<FileSystem> posixFileSystem() {
    static const std::shared_ptr<FileSystem> instance = std::make_shared<PosixFileSystem>();
    return instance;
}

}  // namespace qv
