#pragma once

#include <string>

namespace qv::tree_command {

// Makes the directory file at `path` the one that access checks and
// trustees bind in (--directory); raises Failure when it cannot be read.
void loadDirectory(const std::string& path);

}  // namespace qv::tree_command
