/*
 * Small text helpers for the registry, which build new strings or return views into the caller's
 * text.
 */
#include "core/registry/helper.h"
#include "platform/automation/text_blanks.h"

namespace qv::helper {

std::string ReplaceText(std::string_view text, std::string_view find, std::string_view replacement) {
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    // Inserted text is not scanned again: "aaa" with "aa" replaced by "b" gives "ba".
    for (size_t at = text.find(find); at != std::string_view::npos; at = text.find(find, start)) {
        out.append(text.substr(start, at - start));
        out.append(replacement);
        start = at + find.size();
    }
    out.append(text.substr(start));
    return out;
}

size_t FindLast(std::string_view text, char c) {
    // For "a/b/c" and '/', rfind gives 3 and the result is 4.
    size_t at = text.rfind(c);
    return at == std::string_view::npos ? 0 : at + 1;
}

std::string_view TrimSpaces(std::string_view text) { return trimmed<isSpace>(text); }

}  // namespace qv::helper
