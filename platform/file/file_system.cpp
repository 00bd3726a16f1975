/*
 * Builds the shared file operations on the virtual ones that implementations supply, and turns
 * errno values into the library's numbered errors.
 */
#include "platform/file/file_system.h"

#include <cerrno>
#include <cstring>

namespace qv {

FileSystem::~FileSystem() = default;

HeldFile::~HeldFile() = default;
FileLock::~FileLock() = default;

ReplacingFile::~ReplacingFile() = default;

void FileSystem::writeReplacing(const std::string& path, std::string_view content) {
    // If write() or commit() throws, the writer is destroyed uncommitted, which leaves the old
    // file in place.
    std::unique_ptr<ReplacingFile> file = openReplacing(path);
    file->write(content);
    file->commit();
}

Date FileSystem::modificationTime(const std::string& path) {
    const FileStatus status = stat(path);
    // stat() reports a failed look-up in its result instead of raising, so the errno it carries is
    // raised here.
    if (status.kind == FileStatus::Kind::Missing) throw files::fileError(status.error, path);
    return status.modified;
}

void FileSystem::removeQuietly(const std::string& path) noexcept {
    try {
        remove(path);
    } catch (...) {
    }
}

}  // namespace qv

namespace qv::files {

Error fileError(int err, const std::string& path) {
    uint32_t number;
    const char* text;
    // Errno values not listed, such as EACCES or EEXIST, become the general access error; the
    // system's own text in the description still tells them apart.
    switch (err) {
        case ENOENT:
            number = kFileNotFound, text = "File not found";
            break;
        case ENOTDIR:
            number = kPathNotFound, text = "Path not found";
            break;
        case ENOSPC:
        case EFBIG:
        case EDQUOT:
            number = kDiskFull, text = "Disk full";
            break;
        default:
            number = kPathFileAccess, text = "Path/File access error";
    }
    return Error(number, "", std::string(text) + ": '" + path + "' (" + std::strerror(err) + ")");
}

Error notPlainFile(const std::string& path) {
    return Error(kPathFileAccess, "", "Path/File access error: '" + path + "' (not a plain file)");
}

Error inputPastEnd() { return Error(kInputPastEnd, "", "Input past end of file"); }

}  // namespace qv::files
