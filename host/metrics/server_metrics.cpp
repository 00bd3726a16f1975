/*
 * Ties the shared counters to the listener: the block is made first, then a server whose render
 * function reads it at each scrape.
 */
#include "host/metrics/server_metrics.h"

#include <chrono>
#include <stdexcept>

#include "host/health.h"
#include "host/metrics/metrics_exposition.h"

namespace qv {

ServerMetrics::ServerMetrics(const std::string& host, uint16_t port) : block_(metrics::SharedBlock::create()) {
    if (!block_) throw std::runtime_error("The memory for the metrics could not be made.");
    ExpositionInfo info;
    info.version = serverVersion();
    info.startTimeSeconds =
        double(std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count()) /
        1000.0;
    server_ = std::make_unique<MetricsServer>(
        host, port, [block = block_, info] { return metricsText(block->counters(), info); });
    // Comes last, so a listener that fails to start throws before the block is installed.
    metrics::install(block_);
}

}  // namespace qv
