#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct MHD_Daemon;

namespace qv {

// The metrics listener of `quorvel serve`: an address of its own that
// answers GET (and HEAD) /-/metrics with what `render` writes, in the
// Prometheus text format, and 404 for any other path. It asks for no login
// and serves nothing of the site, so it belongs on an address that only the
// monitoring reaches (loopback, an internal network). One thread: a scrape
// every few seconds needs no more.
class MetricsServer {
public:
    // Listens on `host`:`port` (0: a free port). Raises std::runtime_error
    // naming the address and the system's reason when it cannot.
    MetricsServer(const std::string& host, uint16_t port, std::function<std::string()> render);
    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    uint16_t port() const { return port_; }
    // "http://HOST:PORT/-/metrics".
    std::string url() const;

private:
    std::string host_;
    uint16_t port_ = 0;
    std::function<std::string()> render_;
    MHD_Daemon* daemon_ = nullptr;
};

inline constexpr const char* kMetricsPath = "/-/metrics";

}  // namespace qv
