#pragma once

#include <string>

#include "platform/automation/variant.h"

namespace qv {

class Tree;

// The shortcut lookup of the database store. Reads the rows of the tree's
// SQLSelectString from the first until one whose QVSHORTCUT equals
// `strShortCut` exactly (case counts; a null shortcut never matches), then
// loads the sub-tree that hangs from that row down to `vMaxLevel` levels
// below it (100 when omitted or negative), with every column of each row as
// an attribute. A row found at level 0 takes the back link of the back-link
// rows met before it. Appends to Items, replaces RootItem when a row is
// found, and sets the loaded flag when it reaches its end, found or not.
//
// Raises 1103 naming the tree, with the cause's description (any password
// of the connection string masked), for any failure, after closing the
// recordset and the connection it opened.
void LoadShortCutFromDatabase(Tree& tree, std::string& strShortCut, Variant& vMaxLevel);

}  // namespace qv
