/*
 * Puts the fixed number, source and message frame around a caller's cause text.
 */
#include "core/check/check_errors.h"

namespace qv::check_errors {

Error unableToCheck(const std::string& store, const std::string& cause) {
    return Error(libraryCode(1410), "Quorvel.TreeCheck", " : unable to check '" + store + "' (Error 1410) " + cause);
}

}  // namespace qv::check_errors
