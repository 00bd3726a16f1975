#pragma once

#include <string>
#include <string_view>

namespace qv {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool isValidUtf8(std::string_view text);

// `text` with each ill-formed sequence replaced by U+FFFD, one replacement
// for each maximal ill-formed subpart (the Unicode standard's recommended
// practice, as browsers decode). Well-formed text comes back unchanged.
std::string repairUtf8(std::string_view text);

}  // namespace qv
