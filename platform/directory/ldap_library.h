#pragma once

// Internal to the directory service: OpenLDAP's client library, loaded on
// the first LDAP call (reading an ldap:// directory's settings) instead of
// at the process's start. The LDAP code calls the client's functions by
// their own names; ldap_library.cpp defines them (hidden inside
// libqvplatform.so) as forwarders to the loaded library.

#include "platform/export.h"
#include "platform/shared_library.h"

namespace qv::ldap_library {

// Loads the client library `soname` (the forwarders load the one the build
// found) and resolves the functions the directory calls. Raises
// directory_errors::clientMissing when the library or one of the functions
// is missing.
QV_API SharedLibrary load(const char* soname);

}  // namespace qv::ldap_library
