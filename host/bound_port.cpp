/*
 * Asks the system for a socket's own address and returns its port in host byte order, read as IPv6
 * or else as IPv4.
 */
#include "host/bound_port.h"

#include <netinet/in.h>
#include <sys/socket.h>

namespace qv {

uint16_t boundPort(int fd) {
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return 0;
    if (bound.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
}

}  // namespace qv
