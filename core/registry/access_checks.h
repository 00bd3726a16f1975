#pragma once

#include <string>

#include "core/model/acl.h"
#include "platform/directory/directory.h"

namespace qv::access {

// The full directory path for a trustee or user name: a path holding "//"
// stays as it is; "domain/name" is completed with the domain's or
// computer's container; a bare name is joined to the default domain `prefix`
// (itself a path prefix holding "//", or a domain or computer name whose
// container the directory gives). Empty when a bare name meets an empty
// prefix. Raises the directory's error when a domain or computer that the
// name needs cannot be bound (pathNotFound when `directory` is null).
std::string GetAdsPath(const Directory* directory, const std::string& prefix, const std::string& trustee);

// Whether the object at `userPath` is the object at `trusteePath` or a
// member of that group, directly or through nested groups. Each group is
// examined once, so groups that contain each other end. A directory failure
// inside never grants: what cannot be bound or read is skipped. A directory
// that answers nested membership itself (a server) is asked instead of
// walked. No directory: false.
bool IsMemberOf(const Directory* directory, const std::string& userPath, const std::string& trusteePath);

// The common check: true when `list` is empty (without touching `userName`);
// otherwise "\" in `userName` becomes "/" (written back to the caller) and
// the entries are tried in order until one grants.
bool CheckAccess(const Directory* directory, const ACL& list, const std::string& defaultDomain,
                 std::string& userName);

}  // namespace qv::access
