#include "platform/file/file_system.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace qv::files {

Error fileError(int err, const std::string& path) {
    uint32_t number;
    const char* text;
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

bool exists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

Date modificationTime(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) throw fileError(errno, path);
    return dateFromUnixTime(static_cast<int64_t>(st.st_mtim.tv_sec));
}

}  // namespace qv::files
