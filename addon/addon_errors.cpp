/*
 * Builds the Error values that the renderers raise, from the library's error table or, for
 * oversized trees, from the platform's overflow code.
 */
#include "addon/addon_errors.h"

#include <string>

#include "platform/automation/platform_errors.h"

namespace qv::addon_errors {

Error invalidTemplate(std::string_view templateType, std::string_view cause) {
    return kInvalidTemplateError.raised(templateType, cause);
}

Error invalidProperty(std::string_view prefix, std::string_view key, std::string_view cause) {
    // The prefix leaves a quote open: "Menu('" with key "NAME" gives the source "Menu('NAME')".
    return kInvalidPropertyError.raisedBy(std::string(prefix) + std::string(key) + "')", {}, cause);
}

Error tooManyItems(std::string_view renderer, std::string_view instead) {
    return Error(errors::kOverflow, "",
                 "Overflow: " + std::string(renderer) + " can hold at most 32,767 items; " + std::string(instead));
}

}  // namespace qv::addon_errors
