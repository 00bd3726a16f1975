#include "addon/quote_escaping.h"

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

// Bytes that may need an escape; everything else is copied in runs.
constexpr bool mayNeedEscape(char c) {
    return c == '\\' || c == '\'' || c == '"' || c == '\r' || c == '\n' || c == '<' || c == '\xE2';
}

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

}  // namespace

void appendJsLiteral(std::string& out, std::string_view text, char delimiter) {
    const size_t n = text.size();
    size_t run = 0;  // start of the bytes not yet copied
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (!mayNeedEscape(c)) continue;
        const char* escape = nullptr;
        size_t consumed = 1;
        switch (c) {
            case '\\': escape = "\\\\"; break;
            case '\'': escape = "\\'"; break;
            case '"':
                if (delimiter == '"') escape = "\\\"";
                break;
            case '\r': escape = "\\r"; break;
            case '\n': escape = "\\n"; break;
            case '<':
                // "</" could close the script block ("</script>"); "<\/"
                // reads as the same two characters. "<!--" and "<script"
                // (any case) would switch the HTML tokenizer into the state
                // where the block's own "</script>" no longer ends it; "\x3C"
                // is the same "<" to the script and no "<" to the tokenizer.
                if (i + 1 < n && text[i + 1] == '/')
                    escape = "<\\/", consumed = 2;
                else if (startsScriptState(text.substr(i + 1)))
                    escape = "\\x3C";
                break;
            default:
                // U+2028 and U+2029 (E2 80 A8 / E2 80 A9) end a line inside
                // ES5 string literals.
                if (i + 2 < n && text[i + 1] == '\x80' && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9'))
                    escape = text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029", consumed = 3;
                break;
        }
        if (!escape) continue;
        out.append(text.data() + run, i - run);
        out.append(escape);
        i += consumed - 1;
        run = i + 1;
    }
    out.append(text.data() + run, n - run);
}

std::string jsLiteral(std::string_view text, char delimiter) {
    std::string out;
    appendJsLiteral(out, text, delimiter);
    return out;
}

}  // namespace qv
