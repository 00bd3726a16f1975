#pragma once

#include <memory>
#include <string>

#include "platform/directory/directory.h"

namespace qv {

// The directory that `--directory` names: the LDAP server when it is an
// ldap:// or ldaps:// URL (set up from the `--directory-config` file; the
// server is first contacted by the first check), else the directory file.
// Raises the directory's errors for a file or configuration that cannot be
// read or is not valid.
std::shared_ptr<const Directory> openDirectory(const std::string& directory, const std::string& config);

// What pages see of it in the server variable QUORVEL_DIRECTORY: "ldap",
// "file", or "" when the host has no directory, so a page can tell a site
// without a directory from a directory that cannot answer.
std::string directoryKind(const std::string& directory);

}  // namespace qv
