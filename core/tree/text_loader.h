#pragma once

#include "platform/automation/variant.h"

namespace qv {

class Tree;

// The reader of the text store. Loads the tree's file (PhysicalPath) whole,
// or the sub-tree that hangs from the item line at position `vFromItemId`
// (1 when omitted or negative) down to `vMaxLevel` levels below it (100 when
// omitted or negative). Appends to Items, replaces RootItem when it makes a
// start item and sets the loaded flag when it reaches its end. A missing
// file is first created holding the one line "0", separator, "Root Title".
//
// Raises 1110 for an empty PhysicalPath, 1111 when a missing file cannot be
// created, and 1100 (with the cause's description) for any failure after
// that; items added before a failure stay in Items.
void LoadItemsFromTextFile(Tree& tree, Variant& vFromItemId, Variant& vMaxLevel);

}  // namespace qv
