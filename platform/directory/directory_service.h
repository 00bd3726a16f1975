#pragma once

#include <memory>
#include <string_view>

#include "platform/directory/directory.h"
#include "platform/export.h"

namespace qv {

// The directory that the host is configured with (`--directory FILE` or an
// LDAP server's URL, the site settings of the HTTP host). The access checks
// use it, or the request view it opens; with no directory configured every
// bind fails with pathNotFound, so nobody passes a check that needs one.
QV_API void setCurrentDirectory(std::shared_ptr<const Directory> directory);
QV_API std::shared_ptr<const Directory> currentDirectory();

}  // namespace qv
