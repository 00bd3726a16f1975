#pragma once

#include "platform/automation/variant.h"

namespace qv {

class Tree;

// The reader of the database store. Runs the tree's SQLSelectString on the
// data source named by its ConnectString and turns the rows, in the order
// the query delivers them, into items linked by that order and each row's
// QVLEVEL; every column of a row also becomes an attribute of its item.
// Loads the whole result, or the sub-tree that starts at row `vFromItemId`
// (1 when omitted or negative) down to `vMaxLevel` levels below it (100
// when omitted or negative). A back-link row (QVLEVEL -1) before the first
// row gives the root its BackLink and takes no position. Appends to Items,
// replaces RootItem and sets the loaded flag when it reaches its end; a
// start row beyond the last row loads nothing.
//
// Raises 1101 naming the tree, with the cause's description (any password
// of the connection string masked), for any failure; items added before it
// stay in Items and the loaded flag stays as it was.
void LoadItemsFromDatabase(Tree& tree, Variant& vFromItemId, Variant& vMaxLevel);

}  // namespace qv
