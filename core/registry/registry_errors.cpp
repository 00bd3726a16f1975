/*
 * Pairs each registry failure with its entry in core_errors, giving the subject first and the
 * cause second; the Error is returned, so the caller throws it.
 */
#include "core/registry/registry_errors.h"

namespace qv::registry_errors {

Error unableToLoad(const std::string& path, const std::string& cause) {
    return core_errors::kConfigLoad.raised(path, cause);
}

Error unableToSave(const std::string& cause) { return core_errors::kConfigSave.raised({}, cause); }

Error invalidTreeName(const std::string& index, const std::string& cause) {
    return core_errors::kInvalidTreeName.raised(index, cause);
}

}  // namespace qv::registry_errors
