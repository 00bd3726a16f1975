#pragma once

#include <string>
#include <string_view>

namespace qv {

class Tree;

// Checks a tree text, as a client sends it for loadItemsFromString, before
// anything is loaded or written, with the rules that `quorvel tree check`
// applies to a text file (check::CheckTreeText, the tree's TextSeparator).
// A save must be refused while the text has errors: the loader would drop
// lines or values, or the menus would show what nobody meant (an item
// without a text, a link with a blank).
struct TreeTextProblems {
    // One line per error, in store order, in the user's words and with the
    // line's 1-based number ("line 7: the level 'x' is not a number"), each
    // ending with "\n"; at most `maxProblems` of them, then a last line
    // saying how many more there are. Empty for a text that loads whole.
    std::string errors;
    // The warnings in the same form: worth showing, no reason to refuse.
    std::string warnings;
};

TreeTextProblems checkTreeText(std::string_view text, const Tree& tree, size_t maxProblems = 20);

}  // namespace qv
