#pragma once

// libmicrohttpd, loaded by the first call of the HTTP server (starting its
// loops) instead of at the process's start, so `quorvel page`, `quorvel
// tree` and the page workers do not load it nor the TLS libraries behind
// it. The server calls libmicrohttpd's functions by their own names;
// microhttpd_library.cpp defines them in the host as forwarders to the
// loaded library.

#include "platform/shared_library.h"

namespace qv::microhttpd_library {

// Loads the HTTP library `soname` (the forwarders load the one the build
// found) and resolves the functions the server calls. Raises
// std::runtime_error "The HTTP library '<soname>' cannot be loaded: <why>."
// when the library or one of the functions is missing.
SharedLibrary load(const char* soname);

}  // namespace qv::microhttpd_library
