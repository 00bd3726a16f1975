#pragma once

#include <string>

#include "core/core_errors.h"
#include "platform/automation/error.h"

namespace qv::registry_errors {

// The registry's errors, made from the entries of core/core_errors.h.
// kConfigLoad, source Quorvel.TreeDb: " : Unable to load '" + path + "' (error 1104) " + cause.
Error unableToLoad(const std::string& path, const std::string& cause);
// kConfigSave, source Quorvel.TreeDb: " : unable to save quorvel.ini (Error 1202) " + cause.
Error unableToSave(const std::string& cause);
// kInvalidTreeName, source Quorvel.Trees: " : invalid Tree Name '" + index + "' (Error 1300) " + cause.
Error invalidTreeName(const std::string& index, const std::string& cause);

}  // namespace qv::registry_errors
