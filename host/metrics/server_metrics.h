#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/metrics/metrics_server.h"
#include "platform/shared_metrics.h"

namespace qv {

// The metrics of one `quorvel serve`: the counters that its front process
// and its workers share, installed in this process, and the listener that
// shows them (see MetricsServer).
class ServerMetrics {
public:
    // Raises std::runtime_error when the shared memory cannot be made or
    // the address cannot be listened on.
    ServerMetrics(const std::string& host, uint16_t port);

    // The shared memory file that each worker maps (its descriptor).
    int sharedFd() const { return block_->fd(); }
    const MetricsServer& listener() const { return *server_; }

private:
    std::shared_ptr<metrics::SharedBlock> block_;
    std::unique_ptr<MetricsServer> server_;
};

}  // namespace qv
