#pragma once

#include <string>
#include <string_view>

namespace qv {

// Checks a tree text, as a client sends it for loadItemsFromString, before
// anything is loaded or written. The loader accepts some texts only in part:
// it stops without an error at an empty line or at a second top item, and
// it ignores the values after the ninth. This check refuses those texts too,
// so that a save keeps every line that was sent.
//
// Returns one message per faulty line, in the user's words and with the
// line's 1-based number ("line 7: the level 'x' is not a number"), each
// ending with "\n"; at most `maxProblems` of them, then a last line saying
// that more follow. Returns the empty text for a text that loads whole.
// Lines end with LF or CR LF; `separator` is the tree's TextSeparator.
std::string checkTreeText(std::string_view text, std::string_view separator, size_t maxProblems = 20);

}  // namespace qv
