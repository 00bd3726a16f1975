/*
 * Builds the linked items of a tree from store records handed in one by one. Records ahead of the
 * start can become loose items filed by level; a start method then makes the start item, under a
 * filed parent where it needs one, and step places each later record by comparing its level with
 * the last item's. A start must come before step, which reads the start and the last item
 * unchecked.
 */
#include "core/tree/tree_walk.h"

#include "core/tree/tree.h"

namespace qv {

// Small depths index dense_, which grows on demand; negative or larger ones go to sparse_, so one
// huge depth costs one entry. Use the reference only until the next call, as growing may move the
// slots.
Ref<Item>& TreeWalk::DepthTable::slot(int64_t depth) {
    if (depth >= 0 && depth < kDense) {
        if (static_cast<size_t>(depth) >= dense_.size()) dense_.resize(static_cast<size_t>(depth) + 1);
        return dense_[static_cast<size_t>(depth)];
    }
    return sparse_[depth];
}

TreeWalk::TreeWalk(Tree& tree, int32_t depthLimit, const Filler& filler)
    : tree_(tree), depthLimit_(depthLimit), filler_(filler) {}

// A fill that throws inside a start method leaves the start hooked to its parent but not in the
// item list, so the parent lets go of it here.
TreeWalk::~TreeWalk() {
    if (start_ && !begun_ && start_->parent()) start_->parent()->setChild(nullptr);
}

void TreeWalk::file(const Ref<Item>& item, int64_t level) {
    if (level < 0 || level > kMaxLevel) throw errors::badIndex();
    levels_[static_cast<size_t>(level)] = item;
}

Ref<Item> TreeWalk::filedOrNew(int64_t level) {
    if (level < 0 || level > kMaxLevel) throw errors::badIndex();
    Ref<Item>& slot = levels_[static_cast<size_t>(level)];
    if (!slot) slot = newItem();
    return slot;
}

void TreeWalk::begin(const Ref<Item>& start) {
    tree_.loadedItems()->add(start);
    begun_ = true;
    depths_.slot(0) = start;
    previous_ = start;
}

void TreeWalk::detach(const ItemRecord& record, int32_t position, int64_t level) {
    Ref<Item> item = newItem();
    filler_.fill(*item, position, record, arena_);
    file(item, level);
    previous_ = std::move(item);
}

void TreeWalk::startAtFirst(const ItemRecord& record, int32_t position, const Ref<Link>& backLink) {
    start_ = newItem();
    tree_.setRoot(start_);
    filler_.fill(*start_, position, record, arena_);
    levels_[0] = start_;
    begin(start_);
    if (backLink) start_->setBackLink(backLink);
}

void TreeWalk::startAtPosition(const ItemRecord& record, int32_t position, int64_t level) {
    Ref<Item> parent = filedOrNew(level - 1);
    start_ = parent->adoptChild(newItem());
    tree_.setRoot(start_);
    filler_.fill(*start_, position, record, arena_);
    if (!previous_) throw errors::objectNotSet();
    if (start_->level() != previous_->level()) file(start_, start_->level());
    filedOrNew(int64_t(start_->level()) - 1)->setChildId(position);
    start_->setParentId(parent->id());
    begin(start_);
}

void TreeWalk::startAtShortCut(const ItemRecord& record, int32_t position, int64_t level, bool levelZero,
                               const Ref<Link>& backLink) {
    Ref<Item> parent = filedOrNew(levelZero ? 0 : level - 1);
    start_ = parent->adoptChild(newItem());
    tree_.setRoot(start_);
    filler_.fill(*start_, position, record, arena_);
    parent->setChildId(position);
    if (levelZero) {
        if (backLink) start_->setBackLink(backLink);
    } else {
        start_->setParentId(parent->id());
    }
    begin(start_);
    file(start_, start_->level());
}

// False means the record is at or above the start's level, outside its subtree. With the start at
// level 2 and a limit of 1, level 3 is loaded, level 4 is skipped but returns true, and level 2
// returns false.
bool TreeWalk::step(ItemRecord& record, int32_t position, int32_t level) {
    const int64_t depth = int64_t(level) - start_->level();
    if (depth <= 0 || depth > depthLimit_) {
        // Not loaded; a deeper record still tells the previous item that it
        // has children in the store.
        if (level > previous_->level()) previous_->setChildId(position);
        return depth > 0;
    }
    Ref<Item> item;
    if (level > previous_->level()) {
        item = previous_->adoptChild(newItem());
        previous_->setChildId(position);
    } else if (level == previous_->level()) {
        item = previous_->adoptSibling(newItem());
        previous_->setSiblingId(position);
    } else {
        // Back up the tree, the newest item at this depth gets the sibling: after levels 1, 2, 3
        // from a start at 1, another 2 follows the item in slot 1.
        Ref<Item>& elder = depths_.slot(depth);
        if (!elder) elder = newItem();
        item = elder->adoptSibling(newItem());
        elder->setSiblingId(position);
    }
    filler_.fillTaking(*item, position, record, arena_);
    if (item->level() != previous_->level()) file(item, item->level());
    if (!item->parent()) throw errors::objectNotSet();
    item->setParentId(item->parent()->id());
    tree_.loadedItems()->add(item);
    depths_.slot(depth) = item;
    previous_ = std::move(item);
    return true;
}

void TextFiller::fill(Item& item, int32_t position, const ItemRecord& record, ObjectArena& arena) const {
    fillItemFromRecord(tree_, item, position, record, arena, buffer_);
}

// Zero is kept: with a fallback of 100, -1 gives 100 and 0 stays 0.
int32_t optionalCount(const Variant& value, int32_t fallback) {
    if (value.isOmitted()) return fallback;
    int32_t n = value.toI4();
    return n < 0 ? fallback : n;
}

}  // namespace qv
