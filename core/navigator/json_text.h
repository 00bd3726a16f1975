#pragma once

#include <string>
#include <string_view>

namespace qv::json {

// Appends `text` as a JSON string literal. "<", ">" and "&" are written as
// \u escapes so the literal is also safe inside an HTML script block, and
// bytes that are not valid UTF-8 become U+FFFD.
void appendString(std::string& out, std::string_view text);

}  // namespace qv::json
