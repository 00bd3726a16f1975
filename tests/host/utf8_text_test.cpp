// Ill-formed UTF-8 replaced as browsers decode it: one U+FFFD for each
// maximal ill-formed subpart.
#include <gtest/gtest.h>

#include "host/utf8_text.h"

namespace qv {
namespace {

#define R "\xEF\xBF\xBD"

TEST(Utf8Text, ReplacesEachMaximalIllFormedSubpart) {
    static const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},  // 2, 3 and 4 bytes
        {"\xFF\xFE", R R},
        {"a\xC0\xAF" "b", "a" R R "b"},          // overlong: C0 never starts a sequence
        {"\xE0\x80\xAF", R R R},                 // overlong three-byte form
        {"\xED\xA0\x80", R R R},                 // a surrogate
        {"\xF4\x90\x80\x80", R R R R},           // above U+10FFFF
        {"x\xE2\x82" "y", "x" R "y"},            // cut short: one replacement
        {"\xE2\x82", R},                         // cut short at the end
        {"\xF0\x9F\x98", R},
        {"\x80\xBF", R R},                       // lone continuation bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(repairUtf8(c.in), c.out);
        EXPECT_EQ(isValidUtf8(c.in), std::string(c.in) == c.out);
    }
}

}  // namespace
}  // namespace qv
