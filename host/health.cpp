#include "host/health.h"

#include <nlohmann/json.hpp>

#include "host/version.h"

namespace qv {

const char* serverVersion() { return kQuorvelVersion; }

std::string healthJson(uint64_t uptimeSeconds, uint64_t requestsServed) {
    nlohmann::ordered_json status;
    status["status"] = "ok";
    status["version"] = serverVersion();
    status["uptimeSeconds"] = uptimeSeconds;
    status["requestsServed"] = requestsServed;
    return status.dump();
}

}  // namespace qv
