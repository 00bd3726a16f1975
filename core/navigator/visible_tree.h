#pragma once

#include <cstdint>
#include <vector>

#include "core/model/item.h"
#include "core/navigator/visibility.h"

namespace qv {

// The items of a tree that one visitor may see, in tree order (depth first,
// each item before its children, children before the next sibling). Hidden
// items are left out with their whole branch. Built by one iterative walk
// over the loaded Child and Sibling links, which visits every item once, so
// deep trees, long sibling chains and links that loop back all end.
class VisibleTree {
public:
    struct Node {
        Ref<Item> item;
        Ref<Link> link;  // the item's Link, read once
        int32_t parent;  // index of the parent node, -1 for a top item
        int32_t depth;   // 0 for the top items
    };

    VisibleTree() = default;
    // The visible items from `root` and its siblings down. `root` itself
    // counts as hidden when any of its ancestors (through Parent) is.
    // `expectedItems` (the tree's item count) sizes the walk's tables; more
    // or fewer items work too.
    static VisibleTree build(const Ref<Item>& root, Visibility& visibility, size_t expectedItems = 0);

    const std::vector<Node>& nodes() const { return nodes_; }
    bool empty() const { return nodes_.empty(); }
    // The node indexes from the top item down to `index`.
    std::vector<int32_t> trail(int32_t index) const;
    // One past the last node of the branch under `index` (its descendants
    // follow it directly).
    size_t branchEnd(size_t index) const;
    // The node of the item with this ID, or -1.
    int32_t findId(int32_t id) const;

private:
    std::vector<Node> nodes_;
};

}  // namespace qv
