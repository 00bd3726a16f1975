/*
 * Links items into a tree and makes their link, back link, access list and attributes on demand.
 * Reads of those four go through one helper that fills a slot once and marks it in owned_; their
 * setters mark the same bit. Neighbour references, loaded flags and stored IDs are separate state:
 * adding or adopting an item sets references and flags but no IDs, so HasChild stays false after
 * AddChild until ChildID is set above 0.
 */
#include "core/model/item.h"
#include "platform/automation/class_info.h"

namespace qv {

Item::Item() = default;

template <class T>
Ref<T> Item::owned(Ref<T>& slot, Owned which) const {
    // The bit decides, not the reference, since a null slot may be a deliberate assignment.
    // Reading the link and then the access list leaves owned_ at 1 + 4 = 5.
    if (!(owned_ & which)) {
        // Made on first read: part of the item's snapshot, if it has one.
        slot = make<T>();
        slot->joinSnapshot(snapshotLease());
        owned_ |= which;
    }
    return slot;
}

Ref<Link> Item::link() const { return owned(link_, kLink); }
// Calling extras() allocates the separate part, so even a mere read of this, the access list or
// the attributes makes the item larger. Code that walks many items can use existingParts instead.
Ref<Link> Item::backLink() const { return owned(extras().backLink, kBackLink); }
Ref<ACL> Item::acl() const { return owned(extras().acl, kAcl); }
Ref<Attributes> Item::attributes() const { return owned(extras().attributes, kAttributes); }

// ItemDate and ShortCut return references, so an item without extras needs a string that outlives
// the call.
const std::string& Item::noText() {
    static const std::string empty;
    return empty;
}

void Item::setLink(const Ref<Link>& v) {
    beforeChange();
    link_ = v;
    // Without this mark the next read would overwrite the assigned link with a new one.
    owned_ |= kLink;
}
void Item::setBackLink(const Ref<Link>& v) {
    beforeChange();
    extras().backLink = v;
    owned_ |= kBackLink;
}
void Item::setAcl(const Ref<ACL>& v) {
    beforeChange();
    extras().acl = v;
    owned_ |= kAcl;
}
void Item::setAttributes(const Ref<Attributes>& v) {
    beforeChange();
    extras().attributes = v;
    owned_ |= kAttributes;
}

void Item::setChild(const Ref<Item>& v) {
    beforeChange();
    child_ = v;
    childLoaded_ = true;
}
void Item::setParent(const Ref<Item>& v) {
    beforeChange();
    parent_ = v;
    parentLoaded_ = true;
}
void Item::setSibling(const Ref<Item>& v) {
    beforeChange();
    sibling_ = v;
    siblingLoaded_ = true;
}

Ref<Item> Item::addChild() { return adoptChild(make<Item>()); }
Ref<Item> Item::addSibling() { return adoptSibling(make<Item>()); }

Ref<Item> Item::adoptChild(const Ref<Item>& made) {
    setChild(made);
    // Parent and child now hold references to each other; breakCycles has to cut them before
    // either can be freed.
    made->setParent(self());
    return made;
}

Ref<Item> Item::adoptSibling(const Ref<Item>& made) {
    // This replaces any earlier sibling without relinking it: if A was followed by C, adopting B
    // leaves A followed by B, and B's own sibling is untouched.
    setSibling(made);
    // Marks the parent as loaded on the new item even when the reference passed on is empty.
    made->setParent(parent_);
    return made;
}

void Item::breakCycles() {
    // IDs and loaded flags keep their values, so HasChild or HasSibling can still be true
    // afterwards although the references are empty.
    beforeChange();
    child_ = nullptr;
    sibling_ = nullptr;
    parent_ = nullptr;
}

const ClassInfo& Item::classInfo() const {
    // Object properties are registered with set and plain values with let, matching the two kinds
    // of assignment in a script.
    static const ClassInfo info =
        ClassBuilder<Item>("Item", "Quorvel.Item")
            .method<&Item::addChild>("AddChild")
            .method<&Item::addSibling>("AddSibling")
            .get<&Item::self>("Item")
            .get<&Item::hasChild>("HasChild")
            .get<&Item::hasSibling>("HasSibling")
            .get<&Item::hasParent>("HasParent")
            .get<&Item::isChildLoaded>("IsChildLoaded")
            .get<&Item::isSiblingLoaded>("IsSiblingLoaded")
            .get<&Item::isParentLoaded>("IsParentLoaded")
            .get<&Item::link>("Link")
            .set<&Item::setLink>("Link", {byRef("oLink")})
            .get<&Item::backLink>("BackLink")
            .set<&Item::setBackLink>("BackLink", {byRef("oLink")})
            .get<&Item::acl>("ACL")
            .set<&Item::setAcl>("ACL", {byRef("oACL")})
            .get<&Item::attributes>("Attributes")
            .set<&Item::setAttributes>("Attributes", {byRef("oAttributes")})
            .get<&Item::child>("Child")
            .set<&Item::setChild>("Child", {byRef("oItem")})
            .get<&Item::parent>("Parent")
            .set<&Item::setParent>("Parent", {byRef("oItem")})
            .get<&Item::sibling>("Sibling")
            .set<&Item::setSibling>("Sibling", {byRef("oItem")})
            .get<&Item::id>("ID")
            .let<&Item::setId>("ID", {byRef("lngID")})
            .get<&Item::childId>("ChildID")
            .let<&Item::setChildId>("ChildID", {byRef("lngID")})
            .get<&Item::parentId>("ParentID")
            .let<&Item::setParentId>("ParentID", {byRef("lngID")})
            .get<&Item::siblingId>("SiblingID")
            .let<&Item::setSiblingId>("SiblingID", {byRef("lngID")})
            .get<&Item::level>("Level")
            .let<&Item::setLevel>("Level", {byRef("lngLevel")})
            .get<&Item::likeAFolder>("LikeAFolder")
            .let<&Item::setLikeAFolder>("LikeAFolder", {byRef("bLikeAFolder")})
            .get<&Item::itemDate>("ItemDate")
            .let<&Item::setItemDate>("ItemDate", {byVal("strItemDate")})
            .get<&Item::shortCut>("ShortCut")
            .let<&Item::setShortCut>("ShortCut", {byRef("vShortCut")})
            .build();
    return info;
}

}  // namespace qv
