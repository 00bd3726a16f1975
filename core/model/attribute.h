#pragma once

#include <string>

#include "core/model/snapshot_part.h"
#include "platform/automation/variant.h"

namespace qv {

// A named free value of an item. Both parts are set once, when
// Attributes.Add makes the entry.
class Attribute final : public Object, public SnapshotPart {
public:
    Attribute(std::string name, Variant value) : name_(std::move(name)), value_(std::move(value)) {}

    const std::string& name() const { return name_; }
    const Variant& value() const { return value_; }

    // Drops an object value (a page may store the attribute's own item).
    void breakCycles() override {
        if (!value_.isObject()) return;
        beforeChange();
        value_ = Variant();
    }

    const ClassInfo& classInfo() const override;

private:
    std::string name_;
    Variant value_;
};

}  // namespace qv
