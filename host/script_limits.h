#pragma once

#include <chrono>
#include <cstddef>

namespace qv {

// Limits of one page run. The memory limit bounds the script heap and the
// address space that the process running the page may add (see
// boundAddressSpace); its default holds a page that loads a tree of a
// million items (about 400 MB at its peak).
struct ScriptLimits {
    std::chrono::milliseconds time{30000};
    size_t memoryBytes = size_t(512) << 20;
};

}  // namespace qv
