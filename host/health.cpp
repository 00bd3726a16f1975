/*
 * Builds the health answer from the two counters passed in, so it keeps no state.
 */
#include "host/health.h"

#include <nlohmann/json.hpp>

namespace qv {

const char* serverVersion() { return QV_VERSION; }

std::string healthJson(uint64_t uptimeSeconds, uint64_t requestsServed) {
    // The ordered type writes the keys in the order they are set.
    nlohmann::ordered_json status;
    status["status"] = "ok";
    status["version"] = serverVersion();
    status["uptimeSeconds"] = uptimeSeconds;
    status["requestsServed"] = requestsServed;
    return status.dump();
}

}  // namespace qv
