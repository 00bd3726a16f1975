#include "addon/addon_errors.h"

namespace qv::addon_errors {

Error invalidTemplate(std::string_view templateType, std::string_view cause) {
    return Error(kInvalidTemplate, std::string(kFenwixSource),
                 " : invalid Template '" + std::string(templateType) + "' (Error 1300) " + std::string(cause));
}

Error invalidProperty(std::string_view prefix, std::string_view key, std::string_view cause) {
    return Error(kInvalidProperty, std::string(prefix) + std::string(key) + "')",
                 " : invalid Property (Error 1360) " + std::string(cause));
}

}  // namespace qv::addon_errors
