#pragma once

#include <cstdint>
#include <vector>

#include "core/navigator/visible_tree.h"
#include "core/tree/tree.h"

namespace qv {

// What View keeps of the visible tree.
struct ViewSlice {
    int32_t startLevel = 0;      // start at the current item's ancestor at this level
    int32_t maxDepth = -1;       // levels kept below the start item; negative: all
    bool activeBranchOnly = false;  // below the start, only children of the active trail
};

// A new Tree holding copies of the visible items that `slice` keeps, in the
// same order, numbered from 1 as a store would number them: ID, ParentID,
// ChildID and SiblingID point at the copies (-2: none), Level counts from
// 0 at the start item, and the Child, Sibling and Parent links join the
// copies. Each copy has its own Link (and the start item's BackLink when
// the source has one), ACL entries, LikeAFolder, ItemDate and ShortCut.
// The tree is marked loaded, has DataSource "NONE" (no store) and the
// source tree's name, domain, description and access list.
//
// `trail` holds the node indexes from the top item to the current item
// (empty without one). A start level of 1 or more needs a current item at
// least that deep; without one the view is empty (no RootItem, no items).
Ref<Tree> buildView(const Tree& source, const VisibleTree& visible, const std::vector<int32_t>& trail,
                    const ViewSlice& slice);

// The two steps of buildView: a tree with the source's settings and no
// items, and the copies of the items added to it.
Ref<Tree> emptyView(const Tree& source);
void fillView(Tree& view, const Tree& source, const VisibleTree& visible, const std::vector<int32_t>& trail,
              const ViewSlice& slice);

}  // namespace qv
