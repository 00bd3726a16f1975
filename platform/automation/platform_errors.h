#pragma once

#include <string_view>

#include "platform/automation/error.h"

namespace qv::errors {

// The platform's own errors, with their fixed numbers: every number the
// platform raises is here (the data-access and directory layers add their
// classic codes in data_errors.h and directory_errors.h; the file service's
// factories are in platform/file/file_system.h). Every raise site uses these
// factories; none spells a number or a text out again. The source may be
// left empty: the class whose member raised the error then names itself.
enum : uint32_t {
    kInvalidArgument = 5,       // missing key, bad argument value
    kOverflow = 6,
    kBadIndex = 9,
    kTypeMismatch = 13,
    kOutOfStackSpace = 28,      // default values nested deeper than kMaxDefaultValueDepth
    kFileNotFound = 53,
    kDiskFull = 61,
    kInputPastEnd = 62,
    kPathFileAccess = 75,
    kPathNotFound = 76,
    kObjectNotSet = 91,
    kInvalidUseOfNull = 94,
    kCannotCreateObject = 429,
    kMemberNotFound = 438,
    kWrongArgumentCount = 450,
    kDuplicateKey = 457,
    kColumnNotFound = 3265,
    kUnspecified = 0x80004005,  // host failures without a number of their own
};

QV_API Error overflow(std::string_view source = {});
QV_API Error typeMismatch(std::string_view source = {});
QV_API Error objectNotSet(std::string_view source = {});
QV_API Error invalidUseOfNull(std::string_view source = {});
QV_API Error badIndex(std::string_view source = {});
QV_API Error missingKey(std::string_view key, std::string_view source = {});
QV_API Error duplicateKey(std::string_view key, std::string_view source = {});
QV_API Error memberNotFound(std::string_view member, std::string_view source = {});
QV_API Error wrongArgumentCount(std::string_view member, std::string_view source = {});
QV_API Error cannotCreateObject(std::string_view progId);
QV_API Error columnNotFound(std::string_view column, std::string_view source = {});
// A chain of default members longer than kMaxDefaultValueDepth (an object
// whose default value is an object whose default value is ...).
inline constexpr int kMaxDefaultValueDepth = 64;
QV_API Error defaultValueTooDeep(std::string_view source = {});
QV_API Error invalidArgument(std::string_view what, std::string_view source = {});
// Server.MapPath refused `path`: it would leave the site root.
QV_API Error pathLeavesSiteRoot(std::string_view path);

}  // namespace qv::errors
