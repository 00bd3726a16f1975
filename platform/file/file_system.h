#pragma once

#include <string>

#include "platform/automation/error.h"
#include "platform/automation/variant.h"
#include "platform/export.h"

namespace qv::files {

// File services of the platform. Files are bytes: nothing is transcoded.
// Failures raise qv::Error with the file error numbers below and a
// description naming the path.
enum : uint32_t {
    kFileNotFound = 53,
    kDiskFull = 61,
    kPathFileAccess = 75,
    kPathNotFound = 76,
};

// The error for a failed system call on `path` with errno `err`.
QV_API Error fileError(int err, const std::string& path);

QV_API bool exists(const std::string& path);
// The last modification time as a local automation date.
QV_API Date modificationTime(const std::string& path);

}  // namespace qv::files
