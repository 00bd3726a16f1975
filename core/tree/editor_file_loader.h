#pragma once

#include "platform/automation/variant.h"

namespace qv {

class Tree;

// The reader of the legacy editor's data files (DataSource "QVE"). The file
// at PhysicalPath holds one section per record ("LID" + record number, with
// its Child, Sibling and Parent record numbers) and a "HEADER" whose "Date"
// unscrambles the records' access lists.
//
// Loads the record `vFromItemId` - 1 (record 0 when omitted, negative or not
// a number) as RootItem at level 0, with the record its "Parent" names as
// its Parent at level -1 (not added to Items), then its descendants down to
// `vMaxLevel` levels below it (100 when omitted, negative or not a number),
// following each sibling chain to its end. Items holds the start item and
// then the loaded items in depth-first order.
//
// Tolerant throughout: a step that fails is skipped and the next one runs,
// so a damaged or missing file gives a partial tree (at least the start
// item) and never an error. Each record is loaded at most once, so Child or
// Sibling numbers that form a cycle end the chain instead of looping. The
// file is read once per call; the walk keeps its own stack, so neither a
// long sibling chain nor a deep tree can overflow the call stack. Sets the
// stored modification time, the editor file date and, always, the loaded
// flag.
void LoadItemsFromEditorFile(Tree& tree, Variant& vFromItemId, Variant& vMaxLevel);

}  // namespace qv
