#pragma once

#include <memory>
#include <string>

#include "core/model/acl.h"
#include "core/model/attributes.h"
#include "core/model/link.h"
#include "core/model/snapshot_part.h"
#include "platform/automation/class_info.h"
#include "platform/automation/tree_reader.h"
#include "platform/automation/variant.h"

namespace qv {

// One node of a navigation tree in first-child / next-sibling form. The
// child, sibling and parent references exist only for neighbours that were
// loaded; ChildID, SiblingID and ParentID hold the neighbours' positions in
// the store (-2: none), also for neighbours that were not loaded.
//
// Link, BackLink, ACL and Attributes belong to the item. They are made when
// first read, which a caller cannot tell apart from making them with the
// item, and keeps items that never use them small.
class Item final : public Object, public ItemReader, public SnapshotPart {
public:
    Item();

    // A new item as this item's only reachable child (the old child is not
    // kept as a sibling), with this item as its parent.
    Ref<Item> addChild();
    // A new item as this item's next sibling, with this item's parent (or
    // an empty reference) as its parent.
    Ref<Item> addSibling();
    // The same with an item the caller made (a loader, in its arena).
    Ref<Item> adoptChild(const Ref<Item>& made);
    Ref<Item> adoptSibling(const Ref<Item>& made);

    Ref<Item> self() { return Ref<Item>::share(this); }
    bool hasChild() const { return childId_ > 0; }
    bool hasSibling() const { return siblingId_ > 0 && siblingLoaded_; }
    bool hasParent() const { return parentId_ > 0 && parentLoaded_; }
    bool isChildLoaded() const { return childLoaded_; }
    bool isSiblingLoaded() const { return siblingLoaded_; }
    bool isParentLoaded() const { return parentLoaded_; }

    Ref<Link> link() const;
    Ref<Link> backLink() const;
    Ref<ACL> acl() const;
    Ref<Attributes> attributes() const;
    // The ACL as it stands, without making one: `touched` is false when it
    // was never read or assigned (it would read as a new empty list); an
    // assigned empty reference gives null with `touched` true.
    const ACL* existingAcl(bool& touched) const {
        touched = (owned_ & kAcl) != 0;
        return extras_ ? extras_->acl.get() : nullptr;
    }
    // The link, back link, access list and attributes as they stand, null
    // where none was made or assigned: for walking a loaded tree without
    // making them.
    struct Parts {
        const Link* link;
        const Link* backLink;
        const ACL* acl;
        const Attributes* attributes;
    };
    // The bytes of the separate part that holds the back link, the access
    // list, the attributes, ItemDate and ShortCut once one is set (0 before):
    // for memory estimates.
    size_t extrasBytes() const { return extras_ ? sizeof(Extras) : 0; }
    Parts existingParts() const {
        if (!extras_) return {link_.get(), nullptr, nullptr, nullptr};
        return {link_.get(), extras_->backLink.get(), extras_->acl.get(), extras_->attributes.get()};
    }
    void setLink(const Ref<Link>& v);
    void setBackLink(const Ref<Link>& v);
    void setAcl(const Ref<ACL>& v);
    void setAttributes(const Ref<Attributes>& v);

    const Ref<Item>& child() const { return child_; }
    const Ref<Item>& parent() const { return parent_; }
    const Ref<Item>& sibling() const { return sibling_; }
    // Each setter also sets its loaded flag, whatever the value.
    void setChild(const Ref<Item>& v);
    void setParent(const Ref<Item>& v);
    void setSibling(const Ref<Item>& v);

    int32_t id() const { return id_; }
    int32_t childId() const { return childId_; }
    int32_t parentId() const { return parentId_; }
    int32_t siblingId() const { return siblingId_; }
    int32_t level() const { return level_; }
    bool likeAFolder() const { return likeAFolder_; }
    const std::string& itemDate() const { return extras_ ? extras_->itemDate : noText(); }
    const std::string& shortCut() const { return extras_ ? extras_->shortCut : noText(); }
    void setId(int32_t v) { beforeChange(); id_ = v; }
    void setChildId(int32_t v) { beforeChange(); childId_ = v; }
    void setParentId(int32_t v) { beforeChange(); parentId_ = v; }
    void setSiblingId(int32_t v) { beforeChange(); siblingId_ = v; }
    void setLevel(int32_t v) { beforeChange(); level_ = v; }
    void setLikeAFolder(bool v) { beforeChange(); likeAFolder_ = v; }
    void setItemDate(const std::string& v) {
        beforeChange();
        if (extras_ || !v.empty()) extras().itemDate = v;
    }
    void setShortCut(const std::string& v) {
        beforeChange();
        if (extras_ || !v.empty()) extras().shortCut = v;
    }

    // Drops the child, sibling and parent references (not the flags): used
    // when a page ends so that linked items free each other. Its link, access
    // list and attributes hold no references back (an attribute breaks its
    // own value).
    void breakCycles() override;

    // The typed read interface (what ID, ParentID, Level, HasChild,
    // HasSibling, Child, Sibling and Link give).
    int32_t itemId() const override { return id_; }
    int32_t itemParentId() const override { return parentId_; }
    int32_t itemLevel() const override { return level_; }
    bool itemHasChild() const override { return hasChild(); }
    bool itemHasSibling() const override { return hasSibling(); }
    const ItemReader* childItem() const override { return child_.get(); }
    const ItemReader* siblingItem() const override { return sibling_.get(); }
    const LinkReader* itemLink() const override { return link().get(); }

    const ClassInfo& classInfo() const override;

private:
    enum Owned : uint8_t { kLink = 1, kBackLink = 2, kAcl = 4, kAttributes = 8 };
    template <class T>
    Ref<T> owned(Ref<T>& slot, Owned which) const;

    // What few items have, apart, so that the others stay small.
    struct Extras {
        Ref<Link> backLink;
        Ref<ACL> acl;
        Ref<Attributes> attributes;
        std::string itemDate, shortCut;
    };
    Extras& extras() const {
        if (!extras_) extras_ = std::make_unique<Extras>();
        return *extras_;
    }
    static const std::string& noText();

    Ref<Item> child_, sibling_, parent_;
    mutable Ref<Link> link_;
    mutable std::unique_ptr<Extras> extras_;
    int32_t id_ = 0, parentId_ = -2, childId_ = -2, siblingId_ = -2, level_ = 0;
    bool likeAFolder_ = false, childLoaded_ = false, siblingLoaded_ = false, parentLoaded_ = false;
    // Which owned objects exist or were assigned (an assigned empty
    // reference stays empty).
    mutable uint8_t owned_ = 0;
};

}  // namespace qv
