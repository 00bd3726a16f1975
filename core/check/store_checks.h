#pragma once

#include <string_view>

#include "core/check/findings.h"

namespace qv {

class Tree;

namespace check {

// One pass over each kind of store that reports every problem it finds,
// where the loaders stop at the first. Each reads the store that the
// tree's settings name (PhysicalPath, TextSeparator, ConnectString,
// SQLSelectString, Domain) without loading the tree, in time linear in the
// store's size. A store that cannot be read at all raises the failure's
// error; everything else is a finding. `progress` may be null.

// A delimited text file: line lengths, UTF-8, levels, the back-link line,
// where the tree ends, and the values of each item.
void CheckTextFile(const Tree& tree, const CheckOptions& options, Findings& findings, ProgressSink* progress);
// The same rules over a tree text held in memory (the content of a text
// file, or a text that a client sends for loadItemsFromString), read with
// the tree's TextSeparator; `noun` names it in messages ("file", "text").
void CheckTreeText(std::string_view content, std::string_view noun, const Tree& tree, const CheckOptions& options,
                   Findings& findings, ProgressSink* progress);
// The rows of the tree's query: the QVLEVEL column, levels, the back-link
// row, where the tree ends, and the values of each item.
void CheckDatabase(const Tree& tree, const CheckOptions& options, Findings& findings, ProgressSink* progress);
// A legacy editor file: line lengths, UTF-8, record links that point
// nowhere or back into the tree (cycles), records that the top record does
// not reach, and the values of each record.
void CheckEditorFile(const Tree& tree, const CheckOptions& options, Findings& findings, ProgressSink* progress);

}  // namespace check
}  // namespace qv
