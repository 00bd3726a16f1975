#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/keyed_collection.h"
#include "platform/automation/variant.h"

namespace qv {

// One renderer class's default settings: its keys, in the order in which
// the class adds them, each with its default value. Made once per process
// and shared, never changed, by every renderer of that class.
class SettingsDefaults {
public:
    // The table that `make` returns, made on first use and then shared for
    // the life of the process.
    template <std::shared_ptr<const SettingsDefaults> (*make)()>
    static const std::shared_ptr<const SettingsDefaults>& shared() {
        static const std::shared_ptr<const SettingsDefaults> defaults = make();
        return defaults;
    }

    // Adds one default while the table is being made. Raises 457 for a key
    // that is already present (a fault in the renderer's table).
    void add(std::string key, Variant value) { entries_.add(std::move(key), std::move(value)); }

    size_t count() const { return entries_.count(); }
    // 1-based, 0 when there is no such key.
    size_t positionOf(std::string_view key) const { return entries_.positionOf(key); }
    const std::string& keyAt(size_t index) const { return entries_.keyAt(int64_t(index + 1)); }
    const Variant& valueAt(size_t index) const { return entries_.at(int64_t(index + 1)); }

private:
    KeyedCollection<Variant> entries_;
};

// A renderer's settings: one automation variant per key, keys compared
// without regard to case, in the order of its class's defaults. The set of
// keys never changes: an assignment replaces a value and never adds a key.
// The bag shares its class's defaults and holds only the values assigned
// since, so making a renderer copies no key and no default.
class SettingsBag {
public:
    explicit SettingsBag(std::shared_ptr<const SettingsDefaults> defaults);

    // The value stored under `key`; raises the collection's missing-key
    // error (5) when the bag has no such key.
    const Variant& value(std::string_view key) const;
    // The value under `key`, or null when the bag has no such key.
    const Variant* find(std::string_view key) const;
    // The value's text form by the standard conversion (what the renderers
    // write); raises what the conversion raises.
    std::string text(std::string_view key) const { return value(key).toText(); }

    // Replaces the value under `key` in its place: the keys keep their
    // order and spelling, so an assignment costs one look-up. Raises the
    // missing-key error, changing nothing, when the bag has no such key.
    void replace(std::string_view key, Variant value);

    size_t count() const { return defaults_->count(); }
    // 1-based; raise 9 outside 1..count().
    const std::string& keyAt(size_t position) const { return defaults_->keyAt(checked(position)); }
    const Variant& valueAt(size_t position) const { return current(checked(position)); }

    // True when a value is an object (whose text form calls its default
    // member). Defaults never are.
    bool holdsObject() const {
        for (const std::optional<Variant>& v : assigned_)
            if (v && v->isObject()) return true;
        return false;
    }

    // Drops every object value, keeping the keys (the renderer's page ends).
    void dropObjects() {
        for (std::optional<Variant>& v : assigned_)
            if (v && v->isObject()) v.emplace();
    }

private:
    size_t checked(size_t position) const;
    const Variant& current(size_t index) const {
        return index < assigned_.size() && assigned_[index] ? *assigned_[index] : defaults_->valueAt(index);
    }

    std::shared_ptr<const SettingsDefaults> defaults_;
    // By index; empty until the first assignment.
    std::vector<std::optional<Variant>> assigned_;
};

}  // namespace qv
