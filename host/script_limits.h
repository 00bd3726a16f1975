#pragma once

#include <chrono>
#include <cstddef>

namespace qv {

// Limits of one page run.
struct ScriptLimits {
    std::chrono::milliseconds time{30000};
    size_t memoryBytes = size_t(256) << 20;
};

}  // namespace qv
