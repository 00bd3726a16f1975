#include "addon/quote_escaping.h"

#include <array>
#include <charconv>

namespace qv {

std::string escapeQuotes(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\'') out += '\\';
        out += c;
    }
    return out;
}

namespace {

// Bytes that may need an escape; the scans below copy everything else in
// runs. `withQuote` adds the double quote (a literal between double quotes,
// or HTML encoding, which always replaces it).
struct SpecialBytes {
    std::array<bool, 256> plain{}, withQuote{}, html{};
    constexpr SpecialBytes() {
        for (char c : {'\\', '\'', '\r', '\n', '<', '\xE2'}) {
            const auto b = static_cast<unsigned char>(c);
            plain[b] = withQuote[b] = html[b] = true;
        }
        withQuote['"'] = true;
        html['"'] = html['&'] = html['>'] = true;
    }
};
constexpr SpecialBytes kSpecial;

// True when `rest`, the text after a "<", begins with "!--" or with
// "script" in any case.
bool startsScriptState(std::string_view rest) {
    if (rest.substr(0, 3) == "!--") return true;
    constexpr std::string_view kScript = "script";
    if (rest.size() < kScript.size()) return false;
    for (size_t k = 0; k < kScript.size(); ++k)
        if ((rest[k] | 0x20) != kScript[k]) return false;
    return true;
}

// The escape of the U+2028 or U+2029 that starts at `i`, if one does: they
// (E2 80 A8 / E2 80 A9) end a line inside ES5 string literals.
std::string_view lineSeparatorEscape(std::string_view text, size_t i) {
    if (i + 2 < text.size() && text[i + 1] == '\x80' && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9'))
        return text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
    return {};
}

// The one scan behind both escapers: `table` says which bytes to look at,
// `html` whether &, <, > and " become entities first.
template <bool html>
void appendEscaped(std::string& out, std::string_view text, char delimiter, const std::array<bool, 256>& table) {
    const size_t n = text.size();
    const char* data = text.data();
    size_t run = 0;  // start of the bytes not yet copied
    for (size_t i = 0; i < n; ++i) {
        const char c = data[i];
        if (!table[static_cast<unsigned char>(c)]) continue;
        std::string_view escape;
        size_t consumed = 1;
        switch (c) {
            case '\\': escape = "\\\\"; break;
            case '\'': escape = "\\'"; break;
            case '\r': escape = "\\r"; break;
            case '\n': escape = "\\n"; break;
            case '&': escape = "&amp;"; break;
            case '>': escape = "&gt;"; break;
            case '"': escape = html ? "&quot;" : "\\\""; break;
            case '<':
                if constexpr (html) {
                    // Encoded, no "<" is left for the script rules below.
                    escape = "&lt;";
                } else if (i + 1 < n && data[i + 1] == '/') {
                    // "</" could close the script block ("</script>"); "<\/"
                    // reads as the same two characters.
                    escape = "<\\/", consumed = 2;
                } else if (startsScriptState(text.substr(i + 1))) {
                    // "<!--" and "<script" (any case) would switch the HTML
                    // tokenizer into the state where the block's own
                    // "</script>" no longer ends it; "\x3C" is the same "<"
                    // to the script and no "<" to the tokenizer.
                    escape = "\\x3C";
                }
                break;
            default:
                escape = lineSeparatorEscape(text, i);
                if (!escape.empty()) consumed = 3;
                break;
        }
        if (escape.empty()) continue;
        out.append(data + run, i - run);
        out.append(escape);
        i += consumed - 1;
        run = i + 1;
    }
    out.append(data + run, n - run);
}

}  // namespace

void appendJsLiteral(std::string& out, std::string_view text, char delimiter) {
    appendEscaped<false>(out, text, delimiter, delimiter == '"' ? kSpecial.withQuote : kSpecial.plain);
}

std::string jsLiteral(std::string_view text, char delimiter) {
    std::string out;
    appendJsLiteral(out, text, delimiter);
    return out;
}

void appendHtmlJsLiteral(std::string& out, std::string_view text) {
    appendEscaped<true>(out, text, '\'', kSpecial.html);
}

void appendDecimal(std::string& out, int32_t n) {
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, size_t(end - digits));
}

}  // namespace qv
