/*
 * Turns the two entries of the error table into raised errors, adding the template type or
 * settings key and the underlying cause.
 */
#include "addon/addon_errors.h"

namespace qv::addon_errors {

Error invalidTemplate(std::string_view templateType, std::string_view cause) {
    return kInvalidTemplateError.raised(templateType, cause);
}

Error invalidProperty(std::string_view prefix, std::string_view key, std::string_view cause) {
    // Closes what the prefix opened: "Toc('" and "WIDTH" give the source "Toc('WIDTH')".
    return kInvalidPropertyError.raisedBy(std::string(prefix) + std::string(key) + "')", {}, cause);
}

}  // namespace qv::addon_errors
