#pragma once

#include <vector>

#include "core/model/item.h"
#include "core/model/snapshot_part.h"
#include "platform/automation/variant.h"
#include "platform/automation/enumerator.h"
#include "platform/automation/tree_reader.h"

namespace qv {

// The flat list of every loaded item of a tree, in store order, without
// keys. Position lookup and Count are O(1); removing the first entry is
// O(1) too, so a tree empties itself from the front in linear time.
class Items final : public Object, public ItemsReader, public SnapshotPart {
public:
    Items() = default;

    void add(const Ref<Item>& objNewMember);
    // Empties the removed item's Child, Sibling and Parent through its
    // setters (breaking the cycles between linked items), then removes it.
    // Raises 9, before changing anything, for a bad position or a text.
    void remove(const Variant& lngIdx);
    // The entry at a 1-based position; raises 9 for a bad position or a text.
    Ref<Item> item(const Variant& vntIndexKey) const;
    int32_t count() const { return static_cast<int32_t>(items_.size() - head_); }
    Ref<Enumerator> newEnum() const;

    // Typed access for the library: REQUIRES 1 <= position <= count().
    const Ref<Item>& at(size_t position) const { return items_[head_ + position - 1]; }
    void removeAt(size_t position);

    // The typed read interface (Count and the default member).
    int32_t itemCount() const override { return count(); }
    const ItemReader* itemAt(int32_t position) const override { return at(size_t(position)).get(); }

    const ClassInfo& classInfo() const override;

private:
    size_t checkedPosition(const Variant& index) const;
    // Entries before head_ were removed from the front and are empty.
    std::vector<Ref<Item>> items_;
    size_t head_ = 0;
};

}  // namespace qv
