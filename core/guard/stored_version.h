#pragma once

#include <string>

namespace qv {

class Tree;

// The version of a tree as its store holds it now, as 32 lower-case hex
// digits (128 bits of a SHA-256 digest), for an HTTP entity tag. Reads the
// store afresh and changes nothing in `tree`:
// - a text tree ("TEXT" or empty DataSource) and a legacy editor file
//   ("QVE"): a digest of the bytes of the file at PhysicalPath (a missing
//   file counts as an empty one);
// - a database tree ("ODBC"): a digest of the rows as the database loader
//   reads them through a tree of its own with the same settings: the back
//   link and every column of every row, names and values;
// - any other DataSource: the empty text (the tree has no store).
// The same stored tree always gives the same version; any change of the
// stored bytes or rows gives another. Raises what reading the file raises
// (53, 75, ...) or the database loader's 1101.
std::string storedVersion(const Tree& tree);

}  // namespace qv
