#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::helper {

// `text` with every occurrence of `find` replaced by `replacement`, scanning
// left to right, occurrences not overlapping. REQUIRES: `find` is not empty.
std::string ReplaceText(std::string_view text, std::string_view find, std::string_view replacement);

// The 1-based position of the last `c` in `text`; 0 when absent.
size_t FindLast(std::string_view text, char c);

// `text` without the spaces at its ends (only " ", as the checks compare).
std::string_view TrimSpaces(std::string_view text);

}  // namespace qv::helper
