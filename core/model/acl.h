#pragma once

#include <vector>

#include "core/model/ace.h"
#include "core/model/snapshot_part.h"
#include "platform/automation/variant.h"
#include "platform/automation/enumerator.h"

namespace qv {

// An access control list: ACE entries in insertion order, without keys.
// NewEnum is published as the standard enumerator, so a script's loop over
// the members of a collection works on an ACL directly.
class ACL final : public Object, public SnapshotPart {
public:
    ACL() = default;

    // The entry at a 1-based position; raises 9 for a bad position or a text.
    Ref<ACE> item(const Variant& vntIndexKey) const;
    int32_t count() const { return static_cast<int32_t>(entries_.size()); }
    Ref<Enumerator> newEnum() const;
    // Appends a new entry with these values (no checks) and returns it.
    Ref<ACE> add(const std::string& strTrustee, const std::string& strDomain, int32_t lngAccessMask,
                 int32_t lngAceType);
    // Removes the entry at a 1-based position; raises 9 like item().
    void remove(const Variant& lngIdx);

    const std::vector<Ref<ACE>>& entries() const { return entries_; }
    const ClassInfo& classInfo() const override;

private:
    size_t checkedPosition(const Variant& index) const;
    std::vector<Ref<ACE>> entries_;
};

}  // namespace qv
