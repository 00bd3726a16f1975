#pragma once

// Internal to the store notices: PostgreSQL's client library, loaded on the
// first listen (a worker that keeps a PostgreSQL tree in its cache) instead
// of at the process's start, so that a process that never listens, and the
// tools, load neither it nor what it links. The notices call the client's
// functions by their own names; libpq_library.cpp defines them (hidden
// inside libquorvel.so) as forwarders to the loaded library.

namespace qv::libpq_library {

// Whether the client library and every function the notices call could be
// loaded (tried once per process). The forwarders may be called only when
// it is true.
bool available();

}  // namespace qv::libpq_library
