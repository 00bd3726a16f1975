#pragma once

#include <cstdint>
#include <string>

#include "platform/automation/ref.h"

namespace qv {

class Object;

namespace tree_command {

class TreeSession;

// How much a store holds, counted as it stands: the lines of a text file
// that are not blank (the back-link line too), the records of a legacy
// editor file, the rows of a query. `convert` says it beside the items it
// wrote, so that a load that dropped some shows.
struct SourceSize {
    int64_t count = 0;
    std::string unit;  // "line", "record" or "row"
};

// Counts the store of `tree` (configured) in one pass.
SourceSize sourceSize(TreeSession& session, const Ref<Object>& tree);

}  // namespace tree_command
}  // namespace qv
