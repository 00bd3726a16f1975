#pragma once

#include <string>

#include "platform/automation/error.h"

namespace qv::tree_errors {

// The errors of a Tree's loads and saves, raised with source "Quorvel.Tree".
// Each description is the fixed text followed by the description of the
// failure that caused it (empty when there was none).
inline constexpr const char* kSource = "Quorvel.Tree";

Error textLoad(const std::string& physicalPath, const std::string& cause);          // 1100
Error databaseLoad(const std::string& name, const std::string& cause);              // 1101
Error textShortCut(const std::string& physicalPath, const std::string& cause);      // 1102
Error databaseShortCut(const std::string& name, const std::string& cause);          // 1103
Error emptyPhysicalPath(const std::string& cause);                                  // 1110
Error invalidPhysicalPath(const std::string& cause);                                // 1111
Error textSave(const std::string& name, const std::string& cause);                  // 1200
Error databaseSave(const std::string& name, const std::string& cause);              // 1201

}  // namespace qv::tree_errors
