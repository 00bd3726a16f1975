#pragma once

#include <cstdint>
#include <string>

namespace qv::bench {

// Writes a realistic tree text file of `items` item lines (after a
// back-link line): fan-out 5 to 12, at most 6 levels below the root,
// texts, links, targets and the occasional icon, shortcut, date, folder
// flag and access list. The same seed gives the same file.
void generateTreeFile(const std::string& path, int64_t items, uint32_t seed = 1);

}  // namespace qv::bench
