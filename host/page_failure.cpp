/*
 * Formats a failure as three lines of text, its code as eight hexadecimal digits.
 */
#include "host/page_failure.h"

#include <cstdio>

namespace qv {

std::string PageFailure::report() const {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", code);
    return source + " error '" + hex + "'\n" + description + "\n" + file + ", line " + std::to_string(line) + "\n";
}

}  // namespace qv
