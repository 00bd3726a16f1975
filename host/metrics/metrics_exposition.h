#pragma once

#include <cstdint>
#include <string>

#include "platform/shared_metrics.h"

namespace qv {

// What the metrics page says besides the counters.
struct ExpositionInfo {
    std::string version;
    double startTimeSeconds = 0;  // the server's start, in seconds since 1970
};

// The metrics page of `quorvel serve` in the Prometheus text format: every
// family with every one of its series, also those still at zero, so a
// query finds a series before its first event. The workers' rows are added
// up; a histogram's buckets are made cumulative here.
std::string metricsText(const metrics::Block& block, const ExpositionInfo& info);

}  // namespace qv
