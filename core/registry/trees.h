#pragma once

#include "core/tree/tree.h"
#include "platform/automation/variant.h"
#include "platform/automation/enumerator.h"
#include "platform/automation/keyed_collection.h"

namespace qv {

// The configured trees of a registry, in the order they were added, each
// under its name (compared without regard to case).
class Trees final : public Object {
public:
    Trees() = default;

    // A new Tree named `strName`, filed under that name; raises 457 (and
    // adds nothing) when the name is taken.
    Ref<Tree> add(const std::string& strName);
    // Removes the tree filed under `strIdx`, always taken as a name; raises
    // 5 when there is none.
    void remove(std::string& strIdx);
    // A number is a 1-based position, a text a name; raises 1300 naming the
    // argument when there is no such tree.
    Ref<Tree> item(Variant& vntIndexKey) const;
    int32_t count() const { return static_cast<int32_t>(trees_.count()); }
    Ref<Enumerator> newEnum() const;

    // REQUIRES 1 <= position <= count().
    const Ref<Tree>& at(size_t position) const { return trees_.at(static_cast<int64_t>(position)); }
    const ClassInfo& classInfo() const override;

private:
    KeyedCollection<Ref<Tree>> trees_;
};

}  // namespace qv
