#pragma once

#include <string>
#include <string_view>

#include "platform/automation/error.h"

namespace qv {

class DatabaseReader;
class Tree;

// Versions of what stores hold, as 32 lower-case hex digits (128 bits of a
// SHA-256 digest), for HTTP entity tags and the checked saves. The same
// stored content always gives the same version; any change of a stored
// byte or row gives another. They read the store itself, never a cache.

// A digest of the bytes of the file at `path`; a missing file counts as an
// empty one. Raises what reading the file raises (75, ...).
std::string fileContentVersion(const std::string& path);

// A digest of every row that `reader` (opened on the tree's query) returns
// from its current row to the end: each column's name, kind (so that the
// number 1 and the text "1", or null and the empty text, differ) and value.
// Raises what the recordset raises.
std::string databaseRowsVersion(DatabaseReader& reader);

// The version of `tree`'s store as its store kind reads it (see
// StoreKind::storedVersion); the empty text for a DataSource that selects
// no store.
std::string storedVersion(const Tree& tree);

// The error of a checked save that found `stored` where the caller expected
// `expected` (core_errors::kSaveConflict, naming both).
Error versionConflict(const Tree& tree, const std::string& stored, std::string_view expected);

}  // namespace qv
