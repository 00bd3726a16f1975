/*
 * Serves a single path over HTTP from a thread that libmicrohttpd runs. The constructor opens the
 * listening socket itself, so that a failure can name the address and the system's reason, and
 * then hands the descriptor to the daemon. The handler runs on the daemon's thread, calls render_
 * afresh for a scrape and queues the text through answer. So render_ must be fit to run beside the
 * thread that made the server.
 */
#include "host/metrics/metrics_server.h"

#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "host/bound_port.h"
#include "host/metrics/prometheus_text.h"

namespace qv {
namespace {

// The body is copied into the response, so a caller may pass a local string that dies on return.
// The const_cast only satisfies the C signature.
MHD_Result answer(MHD_Connection* c, unsigned code, std::string_view body, const char* type,
                  const char* allow = nullptr) {
    MHD_Response* r =
        MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    MHD_add_response_header(r, "Content-Type", type);
    MHD_add_response_header(r, "Cache-Control", "no-store");
    MHD_add_response_header(r, "X-Content-Type-Options", "nosniff");
    if (allow) MHD_add_response_header(r, "Allow", allow);
    MHD_Result result = MHD_queue_response(c, code, r);
    // Gives up this function's reference only; a queued response keeps its own until it is sent.
    MHD_destroy_response(r);
    return result;
}

// A listening socket on the address, or an error naming it and the reason.
int listenOn(const std::string& host, uint16_t port, bool& v6) {
    // An IPv6 address has colons itself, so brackets set the port apart: "::1" and 9100 give
    // "[::1]:9100".
    const std::string shown = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
                              std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); rc != 0 || !found)
        throw std::runtime_error("Cannot listen for metrics on " + shown + ": " + gai_strerror(rc) + ".");
    // Only the first address found is tried. Its family goes back to the caller, which must tell
    // the daemon about IPv6.
    v6 = found->ai_family == AF_INET6;
    int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int on = 1;
    // The chain stops at the first call that fails, so errno holds that call's reason. IPV6_V6ONLY
    // keeps a socket on "::" from taking IPv4 connections too.
    const bool ok = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                    (!v6 || ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) == 0) &&
                    ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, 64) == 0;
    // Saved at once, since freeaddrinfo and close may overwrite errno.
    const int error = errno;
    freeaddrinfo(found);
    if (ok) return fd;
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("Cannot listen for metrics on " + shown + ": " + std::strerror(error) + ".");
}

}  // namespace

MetricsServer::MetricsServer(const std::string& host, uint16_t port, std::function<std::string()> render)
    : host_(host), render_(std::move(render)) {
    bool v6 = false;
    const int fd = listenOn(host, port, v6);
    // With port 0 the system picks the number, so it is read from the bound socket for url() to
    // show.
    port_ = boundPort(fd);
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ERROR_LOG;
    if (v6) flags |= MHD_USE_IPv6;
    // A lambda without captures converts to the C callback; the server arrives through `cls`.
    const MHD_AccessHandlerCallback handle = [](void* cls, MHD_Connection* c, const char* url, const char* method,
                                                const char*, const char*, size_t* uploadSize, void**) {
        auto& self = *static_cast<MetricsServer*>(cls);
        // A request with a body is read to its end before the answer.
        if (*uploadSize != 0) {
            *uploadSize = 0;
            return MHD_YES;
        }
        const std::string_view m = method;
        // The path is checked before the method, so a POST to an unknown path gets 404, not 405.
        if (std::string_view(url) != kMetricsPath) return answer(c, 404, "Not found.\n", "text/plain; charset=utf-8");
        if (m != "GET" && m != "HEAD")
            return answer(c, 405, "Only GET is served.\n", "text/plain; charset=utf-8", "GET, HEAD");
        const std::string text = self.render_();
        // HEAD takes this way too: libmicrohttpd sends the headers and leaves out the body.
        return answer(c, 200, text, kPrometheusContentType);
    };
    daemon_ = MHD_start_daemon(flags, 0, nullptr, nullptr, handle, this, MHD_OPTION_LISTEN_SOCKET, fd,
                               MHD_OPTION_CONNECTION_TIMEOUT, 30u, MHD_OPTION_CONNECTION_LIMIT, 64u,
                               MHD_OPTION_CONNECTION_MEMORY_LIMIT, size_t(64) << 10, MHD_OPTION_END);
    // As for the site's loops: should the daemon not start, the socket is
    // left open rather than risk closing one that the daemon closed.
    if (!daemon_) {
        throw std::runtime_error("The metrics listener could not start on " + host + ":" + std::to_string(port) + ".");
    }
}

// Stopping the daemon ends its thread before render_, which the handler calls, is destroyed.
MetricsServer::~MetricsServer() {
    if (daemon_) MHD_stop_daemon(daemon_);
}

std::string MetricsServer::url() const {
    const std::string host = host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_;
    return "http://" + host + ":" + std::to_string(port_) + kMetricsPath;
}

}  // namespace qv
