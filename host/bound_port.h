#pragma once

#include <cstdint>

namespace qv {

// The local port a listening socket was bound to (the one the system chose
// for port 0); 0 when it cannot be told.
uint16_t boundPort(int fd);

}  // namespace qv
