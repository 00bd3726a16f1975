#pragma once

#include <string>
#include <string_view>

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

// The same save, made only while the query's rows still have
// `expectedVersion` (databaseRowsVersion; "*": whatever they are), and
// returning the version of the rows it wrote. Reading, comparing and
// writing run in one transaction that first takes a lock the database
// holds for this tree (see database_saver.cpp), so checked saves from any
// number of processes and machines run one after the other. On PostgreSQL
// the commit also notifies the channel "quorvel_trees". Raises
// core_errors::kSaveConflict (nothing written) when the rows differ,
// kLockTree when no lock can be had, and 1201 as above.
std::string SaveItemsToDatabaseChecked(Tree& tree, std::string_view expectedVersion);

}  // namespace qv
