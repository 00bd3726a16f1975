#pragma once

#include <cstdint>
#include <string>

namespace qv {

// The path of the server's health check.
inline constexpr const char* kHealthPath = "/-/health";

// The health check's answer: a JSON object with the status ("ok"), the
// server's version, its uptime in whole seconds and the requests it has
// answered (health checks not counted), e.g.
//   {"status":"ok","version":"4.1","uptimeSeconds":12,"requestsServed":340}
std::string healthJson(uint64_t uptimeSeconds, uint64_t requestsServed);

// The version that the health check and the logs name.
const char* serverVersion();

}  // namespace qv
