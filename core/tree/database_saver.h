#pragma once

#include "platform/automation/variant.h"

namespace qv {

class Tree;

// The writer of the database store. Replaces the tree's rows in one
// transaction: runs SQLCleanString, then adds through a recordset on
// SQLAddString one row for the root's back link (when its Text is not
// blank) and one row per entry of Items, in that order, numbered in
// QVITEMID (0 for the back link, then the place in Items from 1), and
// commits. Blank texts are written as null; a column that the add query's
// table lacks is skipped. Reading RootItem loads a tree that was never
// loaded, on a connection of the loader's own. Returns an empty value.
//
// Raises 1201 naming the tree, with the cause's description (any password
// of the connection string masked), for any other failure, after rolling
// the transaction back: the stored rows stay exactly as they were.
Variant SaveItemsToDatabase(Tree& tree);

}  // namespace qv
