#pragma once

#include <string>

#include "platform/automation/error.h"

namespace qv::registry_errors {

// The registry's errors, with their exact texts.
// " : Unable to load '" + path + "' (error 1104) " + cause, source Quorvel.TreeDb.
Error unableToLoad(const std::string& path, const std::string& cause);
// " : unable to save quorvel.ini (Error 1202) " + cause, source Quorvel.TreeDb.
Error unableToSave(const std::string& cause);
// " : invalid Tree Name '" + index + "' (Error 1300) " + cause, source Quorvel.Trees.
Error invalidTreeName(const std::string& index, const std::string& cause);

}  // namespace qv::registry_errors
