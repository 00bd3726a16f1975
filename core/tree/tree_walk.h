#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/item.h"
#include "core/tree/item_record.h"
#include "platform/automation/object_arena.h"

namespace qv {

class Tree;

// The walk that every store reader shares: it turns records, in store
// order, into items linked by the order and level of the records. The
// reader reads the records (lines of a file, rows of a query), numbers
// them and decides where the walk starts; the walk keeps the state:
//
// - the level table: one slot per absolute level 0..100, holding the last
//   item filed under that level (filing outside that range fails);
// - the depth table: one slot per depth below the start item, holding the
//   last item loaded at that depth (slot 0 is the start item);
// - the previous item: the last item made, detached or loaded;
// - the start item: where the loaded sub-tree hangs; it becomes RootItem.
//
// Detached items stand for records before the start record; they are not
// added to Items and not linked to one another. Every loaded item is.
class TreeWalk {
public:
    // Fills an item from a record the way the store does (the text stores
    // with fillItemFromRecord alone, the database also adds the row's
    // columns as attributes), making what the item needs in `arena`.
    class Filler {
    public:
        virtual void fill(Item& item, int32_t position, const ItemRecord& record, ObjectArena& arena) const = 0;
        // The same for a record that is not read again once the item is
        // filled (the main walk's): the filler may take its values instead
        // of copying them. The default copies.
        virtual void fillTaking(Item& item, int32_t position, ItemRecord& record, ObjectArena& arena) const {
            fill(item, position, record, arena);
        }

    protected:
        ~Filler() = default;
    };

    static constexpr int32_t kMaxLevel = 100;

    // `depthLimit` >= 0: the number of levels loaded below the start item.
    TreeWalk(Tree& tree, int32_t depthLimit, const Filler& filler);
    // A start item that a failure kept out of Items stays RootItem, but its
    // parent lets go of it, so the two do not keep each other alive.
    ~TreeWalk();
    TreeWalk(const TreeWalk&) = delete;
    TreeWalk& operator=(const TreeWalk&) = delete;

    // Files `item` under `level`; raises 9 for a level outside 0..100.
    void file(const Ref<Item>& item, int64_t level);
    // The item filed under `level`, after filing a new empty item there
    // when the slot was empty; raises 9 for a level outside 0..100.
    Ref<Item> filedOrNew(int64_t level);

    // A detached item for a record before the start: filled, filed under
    // `level`, and made the previous item.
    void detach(const ItemRecord& record, int32_t position, int64_t level);

    // The first record of the store is the start: a new root, filed in slot
    // 0 whatever its level, with `backLink` as its BackLink when not null.
    void startAtFirst(const ItemRecord& record, int32_t position, const Ref<Link>& backLink);
    // A start record found by position: the child of the item filed under
    // `level` - 1, filed itself when its level differs from the previous
    // item's (there must be a previous item: raises 91 otherwise).
    void startAtPosition(const ItemRecord& record, int32_t position, int64_t level);
    // A start record found by its shortcut (the previous item is its own
    // detached copy): at level "0" the child of the item in slot 0, taking
    // `backLink` when not null, without a ParentID; at any other level the
    // child of the item filed under `level` - 1. Filed under its level.
    void startAtShortCut(const ItemRecord& record, int32_t position, int64_t level, bool levelZero,
                         const Ref<Link>& backLink);

    // One record of the main walk at `level`. Returns false when the walk
    // ends (the record is not below the start item). A record deeper than
    // the depth limit is not loaded but shows in the previous item's
    // ChildID. Raises 9 for a level outside the level table and 91 for a
    // record that climbs back to a depth where nothing was loaded. A loaded
    // record is filled with Filler::fillTaking: the caller reads the next
    // record into it before using it again.
    bool step(ItemRecord& record, int32_t position, int32_t level);

    const Ref<Item>& start() const { return start_; }

private:
    // The depth table. Depths are dense and small in real trees; a vector
    // serves them, and a map takes any far depth that hostile levels make,
    // so the depth limit never decides how much memory is reserved.
    class DepthTable {
    public:
        Ref<Item>& slot(int64_t depth);

    private:
        static constexpr int64_t kDense = 1024;
        std::vector<Ref<Item>> dense_;
        std::unordered_map<int64_t, Ref<Item>> sparse_;
    };

    void begin(const Ref<Item>& start);
    Ref<Item> newItem() { return arena_.make<Item>(); }

    // Items and their links are made side by side in the walk's arena.
    ObjectArena arena_;
    Tree& tree_;
    const int32_t depthLimit_;
    const Filler& filler_;
    std::array<Ref<Item>, kMaxLevel + 1> levels_{};
    DepthTable depths_;
    Ref<Item> previous_;
    Ref<Item> start_;
    bool begun_ = false;  // the start item is in Items
};

// The filler of the text stores: fillItemFromRecord with the tree's Domain
// and TextSeparator.
class TextFiller final : public TreeWalk::Filler {
public:
    explicit TextFiller(const Tree& tree) : tree_(tree) {}
    void fill(Item& item, int32_t position, const ItemRecord& record, ObjectArena& arena) const override;

private:
    const Tree& tree_;
    mutable std::string buffer_;  // reused by every item of the load
};

// Position and depth arguments of the readers: the automation conversion to
// a 32-bit integer, `fallback` when omitted or negative.
int32_t optionalCount(const Variant& value, int32_t fallback);

}  // namespace qv
