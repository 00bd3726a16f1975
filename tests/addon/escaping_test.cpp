// The one-pass escaper of HTML-encoded item texts and the number writer.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

#include "addon/quote_escaping.h"
#include "platform/page/server.h"

namespace qv {
namespace {

// The text "kept:" shows that the escaper appends and leaves alone what the string already holds.
std::string htmlJsLiteral(std::string_view text) {
    std::string out = "kept:";
    appendHtmlJsLiteral(out, text);
    return out;
}

TEST(HtmlJsLiteral, EncodesThenEscapesInOnePass) {
    // The last row gives its lengths, 8 bytes and 13 with "kept:", because a plain literal would
    // end at the null byte. The row before it ends in a cut-off UTF-8 sequence, which must come
    // through unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"", "kept:"},
        {"plain text", "kept:plain text"},
        {"O'Neil & <Co>", "kept:O\\'Neil &amp; &lt;Co&gt;"},
        {"say \"hi\"", "kept:say &quot;hi&quot;"},
        {"a\\b", "kept:a\\\\b"},
        {"line1\r\nline2\n", "kept:line1\\r\\nline2\\n"},
        // Encoding leaves no "<": nothing of the script rules remains to do.
        {"</script><!--<SCRIPT>", "kept:&lt;/script&gt;&lt;!--&lt;SCRIPT&gt;"},
        {"&amp;", "kept:&amp;amp;"},
        {"x\xE2\x80\xA8y\xE2\x80\xA9z\xE2\x82\xAC\xE2\x80", "kept:x\\u2028y\\u2029z\xE2\x82\xAC\xE2\x80"},
        {std::string("nul\0byte", 8), std::string("kept:nul\0byte", 13)},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(htmlJsLiteral(in), out);
    }
}

// Whatever the text, the bytes are those of the Server's encoding followed
// by the literal escaping, for either delimiter.
TEST(HtmlJsLiteral, SameAsServerEncodingThenLiteral) {
    // The single bytes \xE2, \x80, \xA8 and \xA9 can meet to form U+2028 or U+2029, or stay broken
    // sequences; "<" can likewise meet "script" or "!--".
    const std::string alphabet[] = {"a", "#", "&", "<", ">", "\"", "'", "\\", "\r", "\n", "/", "!--", "script",
                                    "SCRIPT", "\xE2", "\x80", "\xA8", "\xA9", " "};
    // A fixed seed makes the same texts on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int n = 0; n < 2000; ++n) {
        std::string text;
        // 0 to 11 pieces, so the empty text occurs too.
        const int pieces = int(random() % 12);
        for (int k = 0; k < pieces; ++k) text += alphabet[random() % std::size(alphabet)];
        SCOPED_TRACE(text);
        // The one-pass escaper takes no delimiter: encoding has already turned each double quote
        // into "&quot;", and the apostrophe is escaped for both delimiters.
        for (char delimiter : {'\'', '"'}) {
            std::string expected;
            appendJsLiteral(expected, Server::htmlEncode(text), delimiter);
            std::string actual;
            appendHtmlJsLiteral(actual, text);
            ASSERT_EQ(actual, expected);
        }
    }
}

TEST(Decimal, AppendsTheDigits) {
    // INT32_MIN is the hard row: its magnitude, 2147483648, does not fit an int32_t, so it cannot
    // simply be negated first.
    const std::pair<int32_t, const char*> cases[] = {
        {0, "0"}, {7, "7"}, {-1, "-1"}, {1234567890, "1234567890"}, {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"},
    };
    for (const auto& [n, digits] : cases) {
        std::string out = "node";
        appendDecimal(out, n);
        EXPECT_EQ(out, std::string("node") + digits);
    }
}

}  // namespace
}  // namespace qv
