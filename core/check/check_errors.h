#pragma once

#include <string>

#include "platform/automation/error.h"

namespace qv::check_errors {

// " : unable to check '" + store + "' (Error 1410) " + cause, source
// Quorvel.TreeCheck: the store could not be read at all.
Error unableToCheck(const std::string& store, const std::string& cause);

}  // namespace qv::check_errors
