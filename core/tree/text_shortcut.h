#pragma once

#include <string>

#include "platform/automation/variant.h"

namespace qv {

class Tree;

// The shortcut lookup of the text store: finds the first item line whose
// shortcut equals `strShortCut` exactly (case counts) and loads the
// sub-tree below it, `vMaxLevel` levels deep (100 when omitted or
// negative), as the text loader loads a sub-tree from a position. Finding
// nothing loads nothing and is no error. The file is never created.
//
// Raises 1102 (with the cause's description) for any failure: a missing
// file, a line without a shortcut value met during the search, a blank
// line in the walk, and the walk's failures.
void LoadShortCutFromTextFile(Tree& tree, std::string& strShortCut, Variant& vMaxLevel);

}  // namespace qv
