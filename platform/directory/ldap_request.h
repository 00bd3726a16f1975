#pragma once

#include <memory>

#include "platform/directory/directory.h"

namespace qv {

class LdapConnection;

// A view of the LDAP directory for one request: it resolves WinNT paths to
// entries over `connection` (one search per name), and remembers every entry
// it found and each member's resolved groups for as long as it lives. The
// objects it binds keep it alive. Used by one page, one call at a time.
std::shared_ptr<const Directory> openLdapRequest(std::shared_ptr<LdapConnection> connection);

}  // namespace qv
