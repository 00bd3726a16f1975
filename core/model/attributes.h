#pragma once

#include "core/model/attribute.h"
#include "core/model/snapshot_part.h"
#include "platform/automation/variant.h"
#include "platform/automation/enumerator.h"
#include "platform/automation/keyed_collection.h"
#include "platform/automation/object_arena.h"

namespace qv {

// An item's named values, in insertion order, each under its name as key
// (compared without regard to case). There is no Remove.
class Attributes final : public Object, public SnapshotPart {
public:
    Attributes() = default;

    // Adds an entry (a null value is stored as the empty text) and returns
    // it; raises 457 and changes nothing when the name is already present.
    Ref<Attribute> add(const Variant& vValue, const std::string& strName);
    // A number is a 1-based position, a text a name; raises 9 when there is
    // no such entry.
    Ref<Attribute> item(const Variant& vntIndexKey) const;
    int32_t count() const { return static_cast<int32_t>(entries_.count()); }
    Ref<Enumerator> newEnum() const;

    // The same as add(), taking the value instead of copying it and making
    // the entry in `arena` (a loader hands over the values of a row it is
    // done with).
    Ref<Attribute> addTaking(Variant vValue, const std::string& strName, ObjectArena& arena);
    // Makes room for `n` entries (a loader that knows its column count).
    void reserve(size_t n) {
        beforeChange();
        entries_.reserve(n);
    }
    // The entry under `name`, or null.
    Ref<Attribute> find(std::string_view name) const;
    const KeyedCollection<Ref<Attribute>>& entries() const { return entries_; }
    const ClassInfo& classInfo() const override;

private:
    KeyedCollection<Ref<Attribute>> entries_;
};

}  // namespace qv
