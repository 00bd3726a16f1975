// The tree model: items, links, the collections, through the typed API and
// through invoke by member name.
#include <gtest/gtest.h>

#include "core/model/acl.h"
#include "core/model/attributes.h"
#include "core/model/item.h"
#include "core/model/items.h"
#include "core/model/link.h"
#include "platform/automation/class_info.h"
#include "platform/automation/object_arena.h"
#include "platform/automation/platform_errors.h"
#include "tests/support/expect_error.h"

namespace qv {
namespace {

using qv::testing::expectError;

TEST(Item, NewItemDefaults) {
    Ref<Item> item = make<Item>();
    // Read through get by member name, so both the defaults and the names of the members are
    // checked. ID and Level start at 0, while the three linking IDs start at -2, their value for
    // no link.
    struct Case {
        const char* member;
        Variant value;
    } cases[] = {
        {"HasChild", Variant(false)},   {"HasSibling", Variant(false)},    {"HasParent", Variant(false)},
        {"IsChildLoaded", Variant(false)}, {"IsSiblingLoaded", Variant(false)}, {"IsParentLoaded", Variant(false)},
        {"ID", Variant(int32_t(0))},    {"ParentID", Variant(int32_t(-2))}, {"ChildID", Variant(int32_t(-2))},
        {"SiblingID", Variant(int32_t(-2))}, {"Level", Variant(int32_t(0))}, {"ItemDate", Variant("")},
        {"ShortCut", Variant("")},      {"LikeAFolder", Variant(false)},   {"Child", Variant::nothing()},
        {"Sibling", Variant::nothing()}, {"Parent", Variant::nothing()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        EXPECT_EQ(item->get(c.member), c.value);
    }
    // Both links are there on a new item without having been set, so callers can read their fields
    // with no check for an empty reference.
    for (const char* linkName : {"Link", "BackLink"}) {
        Ref<Object> link = item->get(linkName).toObject();
        ASSERT_TRUE(link);
        for (const char* field : {"Href", "Target", "Text", "Icon"}) EXPECT_EQ(link->get(field).toText(), "");
    }
    EXPECT_EQ(item->get("ACL").toObject()->get("Count").toI4(), 0);
    EXPECT_EQ(item->get("Attributes").toObject()->get("Count").toI4(), 0);
    EXPECT_EQ(item->get("Link").toObject(), item->get("Link").toObject()) << "one Link per item";
    // The Item member gives back the item itself, not a copy.
    EXPECT_EQ(item->get("Item").toObject(), Ref<Object>(item));
}

TEST(Item, HasFlagsFollowIdsAndLoadedReferences) {
    Ref<Item> item = make<Item>();
    // The three Has flags follow different rules. A ChildID other than -2 is enough for
    // hasChild(), whereas hasSibling() and hasParent() stay false with an ID of 3 or 1 until a
    // reference has been set.
    item->let("ChildID", Variant(int32_t(5)));
    EXPECT_TRUE(item->hasChild()) << "a child in the store, not loaded";
    EXPECT_FALSE(item->isChildLoaded());
    item->let("SiblingID", Variant(int32_t(3)));
    item->let("ParentID", Variant(int32_t(1)));
    EXPECT_FALSE(item->hasSibling());
    EXPECT_FALSE(item->hasParent());
    // The flag records that the reference was assigned, not that it leads anywhere, so an empty
    // one sets it and hasSibling() turns true as well.
    item->set("Sibling", Ref<Object>());
    EXPECT_TRUE(item->isSiblingLoaded()) << "an empty reference sets the flag";
    EXPECT_TRUE(item->hasSibling());
    item->set("Child", Ref<Object>());
    EXPECT_TRUE(item->isChildLoaded());
    // No setter validates.
    item->let("Level", Variant(int32_t(-7)));
    item->let("ID", Variant("0"));
    EXPECT_EQ(item->level(), -7);
    // A number given to a text member is stored as its text, 12 as "12".
    item->let("ShortCut", Variant(int32_t(12)));
    EXPECT_EQ(item->get("ShortCut"), Variant("12"));
}

TEST(Item, AddChildAndAddSibling) {
    Ref<Item> root = make<Item>();
    // addChild() does not extend a chain of siblings: it makes a new item, sets its parent and
    // puts it in place of the current child. The first child is dropped by the root but still
    // points up to it.
    Ref<Item> first = root->addChild();
    Ref<Item> second = refCast<Item>(root->call("AddChild", {}).toObject());
    EXPECT_EQ(root->child(), second) << "the new child replaces the old one";
    EXPECT_EQ(first->parent(), root) << "the old child keeps its parent";
    EXPECT_EQ(root->childId(), -2) << "positions are not touched";
    // The new sibling takes over the parent of the item it was added to.
    Ref<Item> sib = second->addSibling();
    EXPECT_EQ(sib->parent(), root);
    EXPECT_TRUE(second->isSiblingLoaded());
    // With no parent to take over, the reference is empty, yet it has been assigned, and so the
    // parent counts as loaded.
    Ref<Item> lone = make<Item>()->addSibling();
    EXPECT_EQ(lone->parent(), nullptr);
    EXPECT_TRUE(lone->isParentLoaded());
    // Breaking the cycles frees the linked items.
    for (auto& i : {root, first, second, sib}) i->breakCycles();
}

TEST(Link, StoresFourTexts) {
    Ref<Link> link = make<Link>();
    link->let("Href", Variant("/a"));
    // Member names are matched without regard to case.
    link->let("TARGET", Variant("_top"));
    link->let("Text", Variant(int32_t(3)));
    link->let("Icon", Variant("i.gif"));
    EXPECT_EQ(std::string(link->href()) + std::string(link->target()) + std::string(link->text()) + std::string(link->icon()),
              "/a_top3i.gif");
}

TEST(Link, TextsMadeInAnArenaAndAssignedAfterwards) {
    auto texts = [](const Link& l) {
        return std::string(l.text()) + "|" + std::string(l.href()) + "|" + std::string(l.target()) + "|" +
               std::string(l.icon());
    };
    Ref<Link> link, other;
    {
        // The links are made inside this block and read after it, so their texts must outlive the
        // arena variable.
        ObjectArena arena;
        link = Link::make(arena, "Home", "/index.htm", "_top", "");
        other = Link::make(arena, "", "", "", "");
    }
    // Lets go of one of the two links made in the arena; the other has to keep its texts.
    other = nullptr;
    EXPECT_EQ(texts(*link), "Home|/index.htm|_top|");
    // Each assignment keeps the other three, also from a view of the link's own texts.
    link->setIcon("i.gif");
    // Drops the leading slash, so that "/index.htm" becomes the text "index.htm". The href itself
    // is emptied only by the next step.
    link->setText(std::string(link->href().substr(1)));
    link->setHref("");
    EXPECT_EQ(texts(*link), "index.htm||_top|i.gif");
    EXPECT_EQ(texts(*Link::copyOf(*link)), "index.htm||_top|i.gif");
    EXPECT_EQ(link->get("Text").toText(), "index.htm");
}

TEST(Item, ItemDateShortCutAndRarePartsReadAsBeforeAnyIsSet) {
    Ref<Item> item = make<Item>();
    // Counts the room taken by the rarely used parts, which is none until one of them holds
    // something.
    EXPECT_EQ(item->extrasBytes(), 0u);
    item->setItemDate("");
    EXPECT_EQ(item->extrasBytes(), 0u) << "an empty text needs no room";
    // existingParts() only looks and makes nothing. acl() below makes the list on first use, even
    // just to count it, so this check has to come before that call.
    EXPECT_EQ(item->existingParts().acl, nullptr);
    item->setShortCut("sc");
    item->setItemDate("2024-01-02");
    EXPECT_EQ(item->get("ShortCut").toText(), "sc");
    EXPECT_EQ(item->get("ItemDate").toText(), "2024-01-02");
    EXPECT_EQ(item->acl()->count(), 0);
    EXPECT_NE(item->existingParts().acl, nullptr);
    item->setShortCut("");
    EXPECT_EQ(item->shortCut(), "");
}

TEST(Items, AddRemoveAndIndexes) {
    Ref<Items> items = make<Items>();
    EXPECT_EQ(items->count(), 0);
    expectError([&] { items->call("Item", {Variant(int32_t(1))}); }, errors::kBadIndex);
    Ref<Item> a = make<Item>(), b = make<Item>();
    // Links the two both ways, so that the removal further down has references to clear on one
    // side and to leave alone on the other.
    a->setChild(b);
    b->setParent(a);
    EXPECT_EQ(items->call("Add", {Variant(a)}), Variant()) << "Add returns an empty value";
    items->add(b);
    EXPECT_EQ(items->call("", {Variant(int32_t(2))}).toObject(), Ref<Object>(b)) << "Item is the default member";
    // A floating-point 1.0 is accepted as a position, unlike the text "1" in the loop below.
    EXPECT_EQ(items->call("Item", {Variant(1.0)}).toObject(), Ref<Object>(a));
    // With two items the valid positions are 1 and 2, so 0 and 3 lie just outside on either side.
    // Remove refuses the same values as Item, and the count afterwards shows that the failed calls
    // changed nothing.
    for (Variant bad : {Variant("1"), Variant(int32_t(0)), Variant(int32_t(3)), Variant(), Variant::null()}) {
        SCOPED_TRACE(bad.isText() ? "text" : "other");
        expectError([&] { items->call("Item", {bad}); }, errors::kBadIndex);
        expectError([&] { items->call("Remove", {bad}); }, errors::kBadIndex);
    }
    EXPECT_EQ(items->count(), 2);
    // Removing an item also clears its own child, sibling and parent references. They are cleared
    // by assignment, so all three count as loaded afterwards. The item behind it moves up to
    // position 1.
    items->call("Remove", {Variant(int32_t(1))});
    EXPECT_EQ(items->at(1), b);
    EXPECT_EQ(a->child(), nullptr);
    EXPECT_TRUE(a->isChildLoaded() && a->isSiblingLoaded() && a->isParentLoaded());
    EXPECT_EQ(b->parent(), a) << "the neighbours' references are not touched";
    // Drops the reference from b to a, which the removal left in place.
    b->setParent(nullptr);
}

TEST(Items, EnumeratorIsAnOrdinaryMember) {
    Ref<Items> items = make<Items>();
    items->add(make<Item>());
    // The enumerator of Items is found by its name only. The ACL has one under the standard
    // dispatch ID, which the ACL test below uses.
    EXPECT_NE(items->classInfo().find("NewEnum", MemberKind::Get)->dispId, kDispIdNewEnum);
    Ref<Object> e = items->get("NewEnum").toObject();
    std::vector<Variant> args{Variant()};
    // Next hands the item back through its argument, so the vector must be a named variable that
    // can be read after the call. The result tells whether there was an item.
    EXPECT_TRUE(e->invoke("Next", MemberKind::Method, args).toBool());
    EXPECT_EQ(args[0].toObject(), Ref<Object>(items->at(1)));
}

TEST(Attributes, KeysIgnoreCaseAndNullBecomesEmptyText) {
    Ref<Attributes> attrs = make<Attributes>();
    // The value comes first and the name second.
    Ref<Object> a = attrs->call("Add", {Variant::null(), Variant("QVText")}).toObject();
    EXPECT_EQ(a->get("Name").toText(), "QVText");
    EXPECT_EQ(a->get("Value"), Variant(""));
    attrs->add(Variant(int32_t(4)), "Extra");
    // "qvtext" differs from "QVText" only in case, so it is a duplicate key. The refused entry is
    // not kept, and the count stays at 2.
    expectError([&] { attrs->add(Variant("x"), "qvtext"); }, errors::kDuplicateKey);
    EXPECT_EQ(attrs->count(), 2);
    EXPECT_EQ(attrs->call("Item", {Variant("EXTRA")}).toObject()->get("").toI4(), 4) << "Value is the default";
    EXPECT_EQ(attrs->call("", {Variant(int32_t(1))}).toObject(), a);
    expectError([&] { attrs->call("Item", {Variant("missing")}); }, errors::kBadIndex);
    expectError([&] { attrs->call("Item", {Variant(int32_t(3))}); }, errors::kBadIndex);
    EXPECT_EQ(attrs->classInfo().find("Remove", MemberKind::Method), nullptr);
    // Value can be read but has no setter, so assigning to it fails as an unknown member.
    expectError([&] { a->let("Value", Variant("y")); }, errors::kMemberNotFound);
}

TEST(ACL, AddRemoveAndStandardEnumerator) {
    Ref<ACL> acl = make<ACL>();
    // INT32_MIN is the signed form of the mask 0x80000000.
    Ref<Object> e1 = acl->call("Add", {Variant("Editors"), Variant("CORP"), Variant(INT32_MIN), Variant(int32_t(1))})
                         .toObject();
    acl->add("Editors", "CORP", INT32_MIN, 1);
    acl->add("jdoe", "", 0, 0);
    EXPECT_EQ(acl->count(), 3) << "the same trustee may appear twice";
    EXPECT_EQ(e1->get("AccessMask").toI4(), INT32_MIN);
    EXPECT_EQ(e1->get("Domain").toText(), "CORP");
    // Add returns the entry that is in the list, not a copy, so the new trustee shows when the
    // entry is read by position.
    e1->let("Trustee", Variant("Writers"));
    EXPECT_EQ(acl->call("", {Variant(int32_t(1))}).toObject()->get("Trustee").toText(), "Writers");
    std::vector<Variant> none;
    Ref<Object> e = acl->invokeDispId(kDispIdNewEnum, MemberKind::Get, none).toObject();
    ASSERT_TRUE(e);
    // Takes out the second "Editors" entry while the enumerator is still held. Remove counts from
    // 1 and entries() from 0, so "jdoe" moves from index 2 to index 1.
    acl->call("Remove", {Variant(int32_t(2))});
    EXPECT_EQ(acl->entries()[1]->trustee(), "jdoe");
    // As in Items, a position given as text is refused, even where the number would be valid.
    expectError([&] { acl->call("Remove", {Variant("1")}); }, errors::kBadIndex);
    expectError([&] { acl->call("Item", {Variant(int32_t(3))}); }, errors::kBadIndex);
}

}  // namespace
}  // namespace qv
