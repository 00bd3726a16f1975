#include "core/navigator/visible_tree.h"

#include <functional>

namespace qv {
namespace {

// The items a walk has met: an open-addressing set of addresses, doubled
// when half full. Cheaper than a node-based set for the one insert per item
// that every walk makes.
class VisitedItems {
public:
    // Room for `expected` items without growing.
    explicit VisitedItems(size_t expected) {
        size_t size = 1024;
        while (size < expected * 2 + 2) size *= 2;
        slots_.assign(size, nullptr);
    }
    // False when `item` was met before.
    bool insert(const Item* item) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        if (!place(slots_, item)) return false;
        ++count_;
        return true;
    }

private:
    static bool place(std::vector<const Item*>& slots, const Item* item) {
        const size_t mask = slots.size() - 1;
        for (size_t i = std::hash<const Item*>()(item) * 0x9E3779B97F4A7C15ull >> 20 & mask;; i = (i + 1) & mask) {
            if (slots[i] == item) return false;
            if (!slots[i]) {
                slots[i] = item;
                return true;
            }
        }
    }
    void grow() {
        std::vector<const Item*> bigger(slots_.size() * 2, nullptr);
        for (const Item* item : slots_)
            if (item) place(bigger, item);
        slots_.swap(bigger);
    }
    std::vector<const Item*> slots_;
    size_t count_ = 0;
};

}  // namespace

VisibleTree VisibleTree::build(const Ref<Item>& root, Visibility& visibility, size_t expectedItems) {
    VisibleTree tree;
    tree.nodes_.reserve(expectedItems);
    if (!root) return tree;
    // The root's ancestors decide once; below it each item decides alone,
    // since its parent is known to be visible.
    if (root->parent() && !visibility.canSee(*root->parent())) return tree;
    struct Pending {
        Item* item;
        int32_t parent;
        int32_t depth;
    };
    std::vector<Pending> pending{{root.get(), -1, 0}};
    VisitedItems visited(expectedItems);
    while (!pending.empty()) {
        Pending p = pending.back();
        pending.pop_back();
        if (!visited.insert(p.item)) continue;
        // The sibling waits while the child's branch is walked first.
        if (Item* sibling = p.item->sibling().get()) pending.push_back({sibling, p.parent, p.depth});
        if (!visibility.admits(*p.item)) continue;
        int32_t index = static_cast<int32_t>(tree.nodes_.size());
        tree.nodes_.push_back({p.item->self(), p.item->link(), p.parent, p.depth});
        if (Item* child = p.item->child().get()) pending.push_back({child, index, p.depth + 1});
    }
    return tree;
}

std::vector<int32_t> VisibleTree::trail(int32_t index) const {
    std::vector<int32_t> out;
    for (int32_t at = index; at >= 0; at = nodes_[size_t(at)].parent) out.push_back(at);
    return {out.rbegin(), out.rend()};
}

size_t VisibleTree::branchEnd(size_t index) const {
    const int32_t depth = nodes_[index].depth;
    size_t end = index + 1;
    while (end < nodes_.size() && nodes_[end].depth > depth) ++end;
    return end;
}

int32_t VisibleTree::findId(int32_t id) const {
    for (size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].item->id() == id) return static_cast<int32_t>(i);
    return -1;
}

}  // namespace qv
