/*
 * Builds the lock error's text from the tree's name and the cause's description.
 */
#include "core/guard/guard_errors.h"

namespace qv::guard_errors {

Error lockStore(const std::string& name, const std::string& cause) {
    return Error(libraryCode(1210), kSource, " : unable to lock the tree '" + name + "' (Error 1210) " + cause);
}

}  // namespace qv::guard_errors
