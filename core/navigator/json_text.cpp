/*
 * Writes text as a quoted JSON literal, copying plain ASCII directly and leaving the rest to
 * nlohmann::json.
 */
#include "core/navigator/json_text.h"

#include <nlohmann/json.hpp>

namespace qv::json {

void appendString(std::string& out, std::string_view text) {
    // Most texts are printable ASCII with nothing to escape.
    bool plain = true;
    for (char c : text) {
        // Bytes of 0x80 and above leave the fast path whether char is signed (they are negative,
        // below 0x20) or unsigned (above 0x7E).
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&') {
            plain = false;
            break;
        }
    }
    if (plain) {
        out.push_back('"');
        out.append(text);
        out.push_back('"');
        return;
    }
    const std::string literal =
        nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // In a dumped literal these three characters stand only for themselves, so replacing them here
    // cannot break an escape.
    for (char c : literal) {
        switch (c) {
            case '<': out.append("\\u003c"); break;
            case '>': out.append("\\u003e"); break;
            case '&': out.append("\\u0026"); break;
            default: out.push_back(c);
        }
    }
}

}  // namespace qv::json
