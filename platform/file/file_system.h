#pragma once

#include <string>
#include <string_view>

#include "platform/automation/error.h"
#include "platform/automation/platform_errors.h"
#include "platform/automation/variant.h"
#include "platform/export.h"

namespace qv::files {

// File services of the platform. Files are bytes: nothing is transcoded.
// Failures raise qv::Error with the file error numbers below (the
// platform's, from platform_errors.h) and a description naming the path;
// the source is left empty so that the class whose member failed names
// itself.
enum : uint32_t {
    kFileNotFound = errors::kFileNotFound,
    kDiskFull = errors::kDiskFull,
    kInputPastEnd = errors::kInputPastEnd,
    kPathFileAccess = errors::kPathFileAccess,
    kPathNotFound = errors::kPathNotFound,
};

// The error for a failed system call on `path` with errno `err`.
QV_API Error fileError(int err, const std::string& path);
// The error for reading a line when none is left.
QV_API Error inputPastEnd();

// True when anything (file, folder, device) exists at `path`.
QV_API bool exists(const std::string& path);
// True only for a plain file (following symbolic links); false also when
// the test itself fails.
QV_API bool isRegularFile(const std::string& path);
// True for a folder (following symbolic links).
QV_API bool isDirectory(const std::string& path);
// The last modification time as a local automation date.
QV_API Date modificationTime(const std::string& path);

// The whole content of a plain file, read at once. Folders, devices and
// pipes are refused rather than read, so a path that names one can neither
// block nor run away.
QV_API std::string readWholeFile(const std::string& path);

// Replaces the content of `path` by `content` without ever leaving it
// half-written: the content goes to a new file beside it, is flushed to
// disk and then renamed over the old one. On failure the old file is
// untouched and the new one removed. An existing file keeps its permission
// bits; a symbolic link keeps pointing at the replaced file.
QV_API void writeFileReplacing(const std::string& path, std::string_view content);

// Creates `path` with `content`; fails (errno EEXIST) when anything exists
// there already, so a caller never overwrites a file it did not make. A
// partly written file is removed again on failure.
QV_API void createNewFile(const std::string& path, std::string_view content);

// Creates a file that did not exist before: `stem` + `suffix`, or, while
// that name is taken, `stem` + "_2" + `suffix`, "_3" and so on. Returns the
// path it made. Raises the file error of the first failure other than a
// taken name.
QV_API std::string createUniqueFile(const std::string& stem, const std::string& suffix, std::string_view content);

// A temporary file that is locked (flock) for as long as this object lives,
// so that a sweep can tell it from one that a killed process left behind:
// the kernel drops the lock of a process however it ends. Destroying the
// object removes the file.
class QV_API HeldFile {
public:
    // Creates a unique file as createUniqueFile does, locks it and writes
    // `content`. Raises the file error of a failure.
    HeldFile(const std::string& stem, const std::string& suffix, std::string_view content);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

// Removes the files of `folder` (empty: the current one) whose names are
// `prefix` + a middle that `middleMatches` accepts + `suffix`, that are plain
// files, older than a second and held by no HeldFile of any process: the
// leftovers of a process killed while it held them. Ignores every failure.
QV_API void removeAbandonedFiles(const std::string& folder, std::string_view prefix, std::string_view suffix,
                                 bool (*middleMatches)(std::string_view middle)) noexcept;

// Removes a file; raises the file error on failure.
QV_API void removeFile(const std::string& path);
// Removes a file and ignores any failure (for clean-up paths).
QV_API void removeFileQuietly(const std::string& path) noexcept;

}  // namespace qv::files
