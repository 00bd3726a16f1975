#pragma once

#include "platform/automation/variant.h"

namespace qv {

class Tree;

// The writer of the text store: rewrites the tree's file with an optional
// back-link line (when the root's BackLink text holds more than spaces)
// and one item line per entry of Items, in the order of Items, each line
// ending with CR LF. Returns an empty value.
//
// RootItem is read first (it loads an unloaded tree from this same file);
// the lines then go, in large blocks, to a new file that takes the old
// one's place only once it is complete and on disk, so a save that fails
// leaves the previous content whole. Raises
// 1200 (with the cause's description) for any failure: no RootItem, an
// item whose Link or ACL a page emptied, a file that cannot be written.
Variant SaveItemsToTextFile(Tree& tree);

}  // namespace qv
