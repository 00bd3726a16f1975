/*
 * Formats text and JSON as strings and writes finished text to standard output.
 */
#include "host/tree_command/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "host/tree_command/command_errors.h"

namespace qv::tree_command {

void writeOut(std::string_view text) {
    // The flush makes a failing buffered write show up here, where it can still raise Failure, and
    // not at process exit.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        throw Failure(std::string("cannot write the output: ") + std::strerror(errno));
}

std::string visible(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would compare as negative and be escaped
        // without this cast.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            static const char kHex[] = "0123456789abcdef";
            out += "\\x";
            // High digit first: ESC, 0x1B, gives 1 and then b, so it is written as \x1b.
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string dumpJson(const nlohmann::ordered_json& value) {
    return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace qv::tree_command
