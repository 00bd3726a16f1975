/*
 * Turns an option's text into an int32_t within a given range, or raises UsageError that quotes
 * the text.
 */
#include "host/tree_command/number_option.h"

#include <charconv>

#include "host/tree_command/command_errors.h"
#include "host/tree_command/output.h"

namespace qv::tree_command {

int32_t wholeNumber(const std::string& name, const std::string& text, int32_t least, int32_t most,
                    const std::string& meaning) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, failed] = std::from_chars(text.data(), end, value);
    // The whole text must be used up: "12x" stops at the x and is refused, as is a number too
    // large for int64_t.
    if (text.empty() || failed != std::errc() || stop != end || value < least || value > most) {
        // A long value is cut, so that the message stays one short line.
        std::string given = text.size() > 40 ? text.substr(0, 40) + "..." : text;
        throw UsageError(name + " needs a whole number from " + std::to_string(least) + " to " +
                         std::to_string(most) + meaning + ", not '" + visible(given) + "'");
    }
    // Cannot overflow, as the value now lies between two int32_t bounds.
    return int32_t(value);
}

}  // namespace qv::tree_command
