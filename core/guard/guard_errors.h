#pragma once

#include <string>

#include "platform/automation/error.h"

namespace qv::guard_errors {

// The errors of a TreeGuard, raised with source "Quorvel.TreeGuard"; as
// with the tree's errors, a fixed text followed by the cause's description.
inline constexpr const char* kSource = "Quorvel.TreeGuard";

Error lockStore(const std::string& name, const std::string& cause);  // 1210

}  // namespace qv::guard_errors
