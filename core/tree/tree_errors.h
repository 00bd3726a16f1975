#pragma once

#include <string>

#include "core/core_errors.h"
#include "platform/automation/error.h"

namespace qv::tree_errors {

// The errors of a Tree's loads and saves, raised with source "Quorvel.Tree",
// made from the entries of core/core_errors.h. Each description is the fixed
// text followed by the description of the failure that caused it (empty
// when there was none).
inline constexpr const char* kSource = "Quorvel.Tree";

Error textLoad(const std::string& physicalPath, const std::string& cause);      // kTextLoad
Error databaseLoad(const std::string& name, const std::string& cause);          // kDatabaseLoad
Error textShortCut(const std::string& physicalPath, const std::string& cause);  // kTextShortCut
Error databaseShortCut(const std::string& name, const std::string& cause);      // kDatabaseShortCut
Error emptyPhysicalPath(const std::string& cause);                              // kEmptyPhysicalPath
Error invalidPhysicalPath(const std::string& cause);                            // kInvalidPhysicalPath
Error textSave(const std::string& name, const std::string& cause);              // kTextSave
Error databaseSave(const std::string& name, const std::string& cause);          // kDatabaseSave

}  // namespace qv::tree_errors
