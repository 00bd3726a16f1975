#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/error.h"
#include "platform/automation/platform_errors.h"
#include "platform/automation/variant.h"
#include "platform/export.h"

namespace qv {

// A temporary file that this process holds for as long as the handle lives,
// so that a sweep (FileSystem::removeAbandoned) can tell it from one that a
// killed process left behind. Destroying the handle removes the file.
class QV_API HeldFile {
public:
    HeldFile() = default;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    virtual ~HeldFile();

    virtual const std::string& path() const = 0;
};

// An exclusive lock on a file's store, held for as long as the handle lives
// (made by FileSystem::lockFile). The operating system drops it when the
// process ends, however it ends.
class QV_API FileLock {
public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    virtual ~FileLock();
};

// A new file being written to take the place of another (made by
// FileSystem::openReplacing). Nothing is seen at the replaced path until
// commit() succeeds; a writer destroyed without a successful commit()
// removes what it wrote and leaves the old file untouched.
class QV_API ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    virtual ~ReplacingFile();

    // Appends `bytes` to the new file. Raises the file error of a failed
    // write (61 for a full disk or the file-size limit); the writer is then
    // only good for being destroyed.
    virtual void write(std::string_view bytes) = 0;
    // Flushes the new file to disk and renames it over the old one. Raises
    // the file error of a failed flush or rename (the old file untouched).
    // REQUIRES: called at most once.
    virtual void commit() = 0;
};

// What a look-up found at a path (following symbolic links).
struct FileStatus {
    enum class Kind { Missing, Regular, Directory, Other };
    Kind kind = Kind::Missing;
    // The errno of a failed look-up (ENOENT for nothing there), 0 when
    // something was found.
    int error = 0;
    // The last modification time as a local automation date; valid only
    // when something was found.
    Date modified{};
    // Which file this is and which version of it: device and inode, size and
    // modification time in nanoseconds since the epoch. An implementation
    // that cannot tell leaves the inode 0, and nothing is cached by it.
    uint64_t device = 0, inode = 0;
    int64_t size = 0, modifiedNs = 0;

    // The same file in the same version (device, inode, size, modification
    // time), as far as the implementation can tell.
    bool sameVersion(const FileStatus& o) const {
        return inode != 0 && device == o.device && inode == o.inode && size == o.size && modifiedNs == o.modifiedNs;
    }
    // Whether the version is safe to remember: modified more than 100 ms
    // (several steps of the file system's clock) before `nowNs`, nanoseconds
    // since the epoch. A file rewritten within one clock step keeps its
    // modification time, so a version read too soon after a change could
    // stand for two different contents.
    bool settledBefore(int64_t nowNs) const { return inode != 0 && modifiedNs + 100'000'000 < nowNs; }
};

// The files of the machine as the libraries see them. Files are bytes:
// nothing is transcoded. Every failure raises qv::Error built by
// files::fileError (the file error numbers below, a description naming the
// path, an empty source so that the class whose member failed names
// itself). Implementations may be used from several threads at once.
//
// The stores, the exchange, the registry and the INI reader reach files
// only through this interface (the installed one is in platform/services.h),
// so a test can put a fault-injecting file system in their way.
class QV_API FileSystem {
public:
    FileSystem() = default;
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;
    virtual ~FileSystem();

    // The whole content of a plain file, read at once; the caller owns the
    // returned bytes. Folders (EISDIR), devices and pipes (75, "not a plain
    // file") are refused rather than read, so a path that names one can
    // neither block nor run away. A missing file raises 53.
    virtual std::string readWhole(const std::string& path) = 0;

    // Starts replacing the content of `path` without ever leaving it
    // half-written: what the returned writer is given goes to a new file
    // beside it, which commit() flushes to disk and renames over the old
    // one, so a writer can take a large content block by block. On failure
    // (61 for a full disk or the file-size limit, 75 for a folder that
    // cannot be written) the old file is untouched and the new one is gone.
    // An existing file keeps its permission bits; a symbolic link keeps
    // pointing at the replaced file. The caller owns the writer.
    virtual std::unique_ptr<ReplacingFile> openReplacing(const std::string& path) = 0;

    // Replaces the content of `path` by `content` in one step, as
    // openReplacing does; raises what it raises.
    void writeReplacing(const std::string& path, std::string_view content);

    // Creates `path` with `content`; fails with 75 (errno EEXIST) when
    // anything exists there already, so a caller never overwrites a file it
    // did not make. A partly written file is removed again on failure.
    virtual void createNew(const std::string& path, std::string_view content) = 0;

    // Creates a file that did not exist before: `stem` + `suffix`, or, while
    // that name is taken, `stem` + "_2" + `suffix`, "_3" and so on, and
    // returns the path it made. Raises the file error of the first failure
    // other than a taken name.
    virtual std::string createUnique(const std::string& stem, const std::string& suffix, std::string_view content) = 0;

    // Creates a unique file as createUnique does, holds it and writes
    // `content`; the caller owns the handle, whose end removes the file.
    // Raises the file error of a failure (nothing is left behind then).
    virtual std::unique_ptr<HeldFile> createHeld(const std::string& stem, const std::string& suffix,
                                                 std::string_view content) = 0;

    // Removes the files of `folder` (empty: the current one) whose names are
    // `prefix` + a middle that `middleMatches` accepts + `suffix`, that are
    // plain files, older than a second and held by no process: the leftovers
    // of a process killed while it held them. Ignores every failure.
    virtual void removeAbandoned(const std::string& folder, std::string_view prefix, std::string_view suffix,
                                 bool (*middleMatches)(std::string_view middle)) noexcept = 0;

    // Removes a file; raises the file error on failure.
    virtual void remove(const std::string& path) = 0;

    // The one name of the file at `path`: symbolic links, "." and ".."
    // resolved, so that every spelling of a file gives the same text. A file
    // that does not exist yet is named by its folder's real path and its own
    // name; where the folder cannot be resolved either, `path` as given.
    // Raises nothing.
    virtual std::string canonicalPath(const std::string& path) = 0;

    // Takes an exclusive lock that every process of this machine that asks
    // for the same file shares, and that holds while the file is replaced
    // (openReplacing renames a new file over it): it locks the folder that
    // holds the file, so no lock file is ever made or left behind. Two locks
    // in one process exclude each other too. Waits up to `timeoutMs`; null
    // when the wait runs out. Raises the file error when the folder cannot
    // be opened.
    virtual std::unique_ptr<FileLock> lockFile(const std::string& path, int timeoutMs) = 0;

    // The folder for this machine's short-lived state of running servers
    // (what lockFile may lock for stores that are no file): the first of
    // $RUNTIME_DIRECTORY (a service's RuntimeDirectory=), $XDG_RUNTIME_DIR,
    // $TMPDIR that is set, else /tmp. Raises nothing.
    virtual std::string runFolder() = 0;

    // What is at `path`. Raises nothing: a failed look-up is a Missing
    // status carrying its errno.
    virtual FileStatus stat(const std::string& path) = 0;

    // The names in `folder` ("." and ".." left out), in no particular
    // order. Raises the file error when the folder cannot be read.
    virtual std::vector<std::string> list(const std::string& folder) = 0;

    // Conveniences over the methods above.
    bool exists(const std::string& path) { return stat(path).kind != FileStatus::Kind::Missing; }
    bool isRegularFile(const std::string& path) { return stat(path).kind == FileStatus::Kind::Regular; }
    bool isDirectory(const std::string& path) { return stat(path).kind == FileStatus::Kind::Directory; }
    // The last modification time; raises the file error of a failed look-up.
    Date modificationTime(const std::string& path);
    // Removes a file and ignores any failure (for clean-up paths).
    void removeQuietly(const std::string& path) noexcept;
};

}  // namespace qv

namespace qv::files {

// The file error numbers (the platform's, from platform_errors.h).
enum : uint32_t {
    kFileNotFound = errors::kFileNotFound,
    kDiskFull = errors::kDiskFull,
    kInputPastEnd = errors::kInputPastEnd,
    kPathFileAccess = errors::kPathFileAccess,
    kPathNotFound = errors::kPathNotFound,
};

// The error for a failed system call on `path` with errno `err`.
QV_API Error fileError(int err, const std::string& path);
// The error for a path that names something other than a plain file.
QV_API Error notPlainFile(const std::string& path);
// The error for reading a line when none is left.
QV_API Error inputPastEnd();

}  // namespace qv::files
