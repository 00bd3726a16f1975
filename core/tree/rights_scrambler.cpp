/*
 * Scrambles and unscrambles access lists through one shared function, combine(), and tests whether
 * a value survives as one file line.
 */
#include "core/tree/rights_scrambler.h"
#include "platform/automation/text_blanks.h"

namespace qv {
namespace {

std::string combine(std::string_view text, std::string_view key) {
    std::string out;
    if (key.empty()) return out;
    out.resize(text.size());
    size_t k = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Text byte 0x41 with key byte 0x31 gives 0x70, then 0xD5 after the mask; the same step on
        // 0xD5 gives 0x41 again.
        out[i] = static_cast<char>(static_cast<uint8_t>(text[i]) ^ static_cast<uint8_t>(key[k]) ^ kRightsMask);
        if (++k == key.size()) k = 0;
    }
    return out;
}

}  // namespace

std::string UnscrambleRights(std::string_view text, std::string_view key) { return combine(text, key); }

std::string ScrambleRights(std::string_view accessList, std::string_view key) { return combine(accessList, key); }

bool isStorableRights(std::string_view value) {
    for (char c : value)
        if (c == '\r' || c == '\n' || c == '\0') return false;
    // front() and back() below need a value that is not empty.
    if (value.empty()) return true;
    return !isProfileBlank(value.front()) && !isProfileBlank(value.back());
}

}  // namespace qv
