#pragma once

#include <string>

#include "core/navigator/visible_tree.h"

namespace qv {

// The visible branch under node `start` as one JSON object:
//   {"id":1,"text":"Home","href":"/","target":"","icon":"","folder":true,
//    "children":[{"id":2,...,"children":[]}]}
// `id` is the item's ID in its tree; `folder` is true for an item marked
// LikeAFolder or with visible children; `children` is always there, empty
// below `maxDepth` levels under the start (negative: no limit). Texts are
// escaped as json::appendString does. Written in one pass without
// recursion, so any depth works.
std::string buildTreeJson(const VisibleTree& visible, size_t start, int32_t maxDepth);

}  // namespace qv
