#pragma once

#include <cstddef>
#include <string_view>

namespace qv {

// The blank sets that the formats trim or skip, named by what they are for.
// They differ on purpose: each is the set its format has always used, and
// changing one would change what a file, page or attribute means.
//
// isSpace        " "                      legacy tree texts and registry values
// isSpaceOrTab   " \t"                    numbers in texts, connection-string attributes
// isLineBlank    " \t\r\n"                page directives and include statements
// isProfileBlank " \t\r\n\v\f"            INI files (names, values, sections), the
//                                         directory file, scrambled access lists
constexpr bool isSpace(char c) { return c == ' '; }
constexpr bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }
constexpr bool isLineBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
constexpr bool isProfileBlank(char c) { return isLineBlank(c) || c == '\v' || c == '\f'; }

// `s` without the blanks of the set `IsBlank` at either end.
template <bool (*IsBlank)(char)>
constexpr std::string_view trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

}  // namespace qv
