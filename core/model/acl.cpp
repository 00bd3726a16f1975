/*
 * Keeps access entries in a vector and serves them to scripts by 1-based position. Reading and
 * removing share one bounds check, and both changing methods call beforeChange before they touch
 * the vector.
 */
#include "core/model/acl.h"
#include "platform/automation/class_info.h"

#include "core/model/collection_index.h"

namespace qv {

size_t ACL::checkedPosition(const Variant& index) const {
    // An index that names no position comes back as 0, so the lower bound rejects it too. With
    // three entries, 3 gives offset 2, while 0 and 4 raise.
    int64_t pos = positionFromIndex(index);
    if (pos < 1 || static_cast<uint64_t>(pos) > entries_.size()) throw errors::badIndex();
    return static_cast<size_t>(pos - 1);
}

Ref<ACE> ACL::item(const Variant& vntIndexKey) const { return entries_[checkedPosition(vntIndexKey)]; }

Ref<Enumerator> ACL::newEnum() const {
    // The enumerator gets its own list of references, so adding or removing entries during a loop
    // does not disturb it.
    std::vector<Variant> items(entries_.begin(), entries_.end());
    return Enumerator::create(std::move(items));
}

Ref<ACE> ACL::add(const std::string& strTrustee, const std::string& strDomain, int32_t lngAccessMask,
                  int32_t lngAceType) {
    beforeChange();
    // Mask comes before type here and in the ACE constructor; both are int32_t, so swapped
    // arguments would still compile.
    entries_.push_back(make<ACE>(strTrustee, strDomain, lngAccessMask, lngAceType));
    return entries_.back();
}

void ACL::remove(const Variant& lngIdx) {
    // Checked before beforeChange, so a bad index raises with nothing announced or altered.
    size_t i = checkedPosition(lngIdx);
    beforeChange();
    entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(i));
}

const ClassInfo& ACL::classInfo() const {
    static const ClassInfo info = ClassBuilder<ACL>("ACL", "Quorvel.ACL")
                                      .get<&ACL::item>("Item", {byRef("vntIndexKey")})
                                      .get<&ACL::count>("Count")
                                      .get<&ACL::newEnum>("NewEnum")
                                      .method<&ACL::add>("Add", {byVal("strTrustee"), byVal("strDomain"),
                                                                 byVal("lngAccessMask"), byVal("lngAceType")})
                                      .method<&ACL::remove>("Remove", {byRef("lngIdx")})
                                      .defaultMember("Item")
                                      .enumeratorMember("NewEnum")
                                      .build();
    return info;
}

}  // namespace qv
