#pragma once

#include <string>
#include <string_view>

#include "platform/automation/keyed_collection.h"
#include "platform/automation/variant.h"

namespace qv {

// A renderer's settings: one automation variant per key, keys compared
// without regard to case, in the order in which the renderer added its
// defaults. After creation the set of keys never changes: an assignment
// replaces a value and never adds a key.
class SettingsBag {
public:
    // Adds one default while the renderer is being made. Raises 457 for a
    // key that is already present (a fault in the renderer's table).
    void addDefault(std::string key, Variant value);

    // The value stored under `key`; raises the collection's missing-key
    // error (5) when the bag has no such key.
    const Variant& value(std::string_view key) const { return entries_.get(key); }
    // The value under `key`, or null when the bag has no such key.
    const Variant* find(std::string_view key) const { return entries_.find(key); }
    // The value's text form by the standard conversion (what the renderers
    // write); raises what the conversion raises.
    std::string text(std::string_view key) const { return value(key).toText(); }

    // Replaces the value under `key` in its place: the keys keep their
    // order and spelling, so an assignment costs one look-up. Raises the
    // missing-key error, changing nothing, when the bag has no such key.
    void replace(std::string_view key, Variant value);

    size_t count() const { return entries_.count(); }
    // 1-based; raises 9 outside 1..count().
    const std::string& keyAt(size_t position) const { return entries_.keyAt(int64_t(position)); }
    const Variant& valueAt(size_t position) const { return entries_.at(int64_t(position)); }

    // True when a value is an object (whose text form calls its default
    // member).
    bool holdsObject() const {
        for (size_t i = 1; i <= entries_.count(); ++i)
            if (entries_.at(int64_t(i)).isObject()) return true;
        return false;
    }

    // Drops every object value, keeping the keys (the renderer's page ends).
    void dropObjects() {
        for (size_t i = 1; i <= entries_.count(); ++i)
            if (entries_.at(int64_t(i)).isObject()) entries_.at(int64_t(i)) = Variant();
    }

private:
    KeyedCollection<Variant> entries_;
};

}  // namespace qv
