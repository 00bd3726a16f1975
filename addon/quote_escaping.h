#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// The renderers' text escaping for client-side script.

// Puts a backslash before every apostrophe and changes nothing else. This is
// the historical escaping of item texts; the renderers now write every text
// that lands in a script string through appendJsLiteral, which gives the
// same bytes for texts it has nothing more to do for.
std::string escapeQuotes(std::string_view text);

// Appends `text` so that, placed between two `delimiter` characters (an
// apostrophe or a double quote), it forms a valid JavaScript string literal
// that holds exactly `text`, and cannot end the surrounding <SCRIPT> block:
// backslash, apostrophe (always, as \'), the delimiter, CR, LF, the line and
// paragraph separators U+2028/U+2029, the "/" of "</" and the "<" of "<!--"
// and of "<script" (any case, as \x3C) are escaped; every other byte is
// copied.
void appendJsLiteral(std::string& out, std::string_view text, char delimiter);

// The same, returned as a new text.
std::string jsLiteral(std::string_view text, char delimiter);

// Appends what appendJsLiteral appends for the HTML encoding of `text` (&,
// <, >, " as &amp; &lt; &gt; &quot;, every other byte as it is), in one
// pass: the item texts that the renderers HTML-encode inside script strings.
// The encoding leaves no double quote, so the bytes are the same for either
// delimiter.
void appendHtmlJsLiteral(std::string& out, std::string_view text);

// Appends the decimal digits of `n` (with "-" when negative).
void appendDecimal(std::string& out, int32_t n);

}  // namespace qv
