/*
 * Keeps the unsigned code as a signed number, and takes a later source only while none is set.
 */
#include "platform/automation/error.h"

namespace qv {

Error::Error(uint32_t number, std::string source, std::string description)
    : number_(static_cast<int32_t>(number)), source_(std::move(source)), description_(std::move(description)) {}

void Error::setSourceIfEmpty(std::string_view source) {
    if (source_.empty()) source_ = std::string(source);
}

}  // namespace qv
