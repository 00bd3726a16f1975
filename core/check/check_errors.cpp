#include "core/check/check_errors.h"

namespace qv::check_errors {

Error unableToCheck(const std::string& store, const std::string& cause) {
    return Error(libraryCode(1400), "Quorvel.TreeCheck", " : unable to check '" + store + "' (Error 1400) " + cause);
}

}  // namespace qv::check_errors
