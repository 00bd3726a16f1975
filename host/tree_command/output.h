#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace qv::tree_command {

// Writes `text` to standard output as it is; raises Failure when the write
// fails (a full disk, a closed pipe).
void writeOut(std::string_view text);

// JSON text, indented by two spaces. Bytes that are not UTF-8 (stores keep
// bytes as they are) become U+FFFD instead of failing the output.
std::string dumpJson(const nlohmann::ordered_json& value);

}  // namespace qv::tree_command
