#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace qv::tree_command {

// Writes `text` to standard output as it is; raises Failure when the write
// fails (a full disk, a closed pipe).
void writeOut(std::string_view text);

// `text` with every control character (C0 and DEL) written as \xHH, so
// that a tree's texts cannot move the cursor, retitle or recolour the
// terminal that shows them. Other bytes (UTF-8 included) stay.
std::string visible(std::string_view text);

// JSON text, indented by two spaces. Bytes that are not UTF-8 (stores keep
// bytes as they are) become U+FFFD instead of failing the output.
std::string dumpJson(const nlohmann::ordered_json& value);

}  // namespace qv::tree_command
