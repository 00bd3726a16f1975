#pragma once

#include <string>
#include <string_view>

#include "addon/addon_errors.h"
#include "addon/quote_escaping.h"
#include "platform/automation/late_bound.h"
#include "platform/automation/platform_errors.h"
#include "platform/automation/tree_reader.h"
#include "platform/automation/variant.h"

namespace qv {

// What a renderer says when a tree has more items than its 16-bit positions
// reach: which renderer, and what to draw instead.
struct ItemLimit {
    const char* renderer;  // "the table of contents"
    const char* instead;   // "draw a Navigator view ..."
};

// `count` as a 16-bit position; past 32,767 the renderer's limit error.
inline int16_t shortPosition(const Variant& count, const ItemLimit& limit) {
    if (count.isNumeric() && count.toDouble() >= 32767.5) throw addon_errors::tooManyItems(limit.renderer, limit.instead);
    return count.toI2();
}

// The two ways a renderer reads the tree it draws, with one set of
// functions so that each renderer's drawing loop is written once and works
// with either. Each function reads the member that its name says (items:
// Items, id: ID, parentId: ParentID, text: Text, ...), and raises 91 where
// reading that member by name and using the result as an object would: an
// empty Items, RootItem, Child, Sibling, Link or item.

// Through the tree read interface, with the platform Server's fixed HTML
// encoding. Nothing here calls out of the add-on, so the tree cannot change
// while it is drawn.
class TypedTreeSource {
public:
    using Items = const ItemsReader*;
    using Item = const ItemReader*;
    using ItemOrEmpty = const ItemReader*;
    using Link = const LinkReader*;
    using Id = int32_t;

    // `hasServer` false: the page gave no Server, and encoding raises 91.
    TypedTreeSource(TreeReader& tree, bool hasServer) : tree_(tree), hasServer_(hasServer) {}

    uint64_t stamp() const { return tree_.snapshotStamp(); }

    // Items, its Count (also as the 16-bit number that reading it into a
    // 16-bit position gives: 6 above 32767) and its default member.
    Items items() { return nonNull(tree_.treeItems()); }
    static int32_t count(Items items) { return items->itemCount(); }
    static int16_t shortCount(Items items, const ItemLimit& limit) { return shortPosition(Variant(count(items)), limit); }
    // REQUIRES: 1 <= position <= count(items).
    static Item itemAt(Items items, int32_t position) { return nonNull(items->itemAt(position)); }
    // RootItem and Child as read; required() makes them an item (or 91).
    ItemOrEmpty rootItem() { return tree_.treeRoot(); }
    static ItemOrEmpty child(Item item) { return item->childItem(); }
    static Item required(ItemOrEmpty item) { return nonNull(item); }
    static bool present(ItemOrEmpty item) { return item != nullptr; }
    static Item sibling(Item item) { return nonNull(item->siblingItem()); }
    static Link link(Item item) { return nonNull(item->itemLink()); }
    static Id id(Item item) { return item->itemId(); }
    static Id parentId(Item item) { return item->itemParentId(); }
    static bool hasChild(Item item) { return item->itemHasChild(); }
    static bool hasSibling(Item item) { return item->itemHasSibling(); }
    static std::string_view text(Link link) { return link->linkText(); }
    static std::string_view href(Link link) { return link->linkHref(); }
    static std::string_view target(Link link) { return link->linkTarget(); }
    static std::string_view icon(Link link) { return link->linkIcon(); }
    // Text, HTML-encoded, as it stands inside a script string.
    // The encoding leaves no double quote, so the delimiter changes nothing.
    void appendEncodedText(std::string& out, Link link, char /*delimiter*/) const {
        if (!hasServer_) throw errors::objectNotSet();
        appendHtmlJsLiteral(out, link->linkText());
    }

private:
    template <class T>
    static T* nonNull(T* p) {
        if (!p) throw errors::objectNotSet();
        return p;
    }

    TreeReader& tree_;
    bool hasServer_;
};

// By member name, on any objects, through the page's Server.HTMLEncode:
// what the renderers did before the read interface, call for call.
class NamedTreeSource {
public:
    using Items = Ref<Object>;
    using Item = Ref<Object>;
    using ItemOrEmpty = Variant;
    using Link = Ref<Object>;
    using Id = Variant;

    NamedTreeSource(const Ref<Object>& tree, const Ref<Object>& server, late_bound::ArgumentList& calls)
        : tree_(tree), server_(server), calls_(calls) {}

    // An object reached by name is never taken for a snapshot.
    uint64_t stamp() const { return 0; }

    Items items() const { return late_bound::object(late_bound::read(tree_, "Items")); }
    static int32_t count(const Items& items) { return late_bound::read(items, "Count").toI4(); }
    static int16_t shortCount(const Items& items, const ItemLimit& limit) {
        return shortPosition(late_bound::read(items, "Count"), limit);
    }
    ItemOrEmpty rootItem() const { return late_bound::read(tree_, "RootItem"); }
    // Through the collection's default member (what Items(position) on the
    // tree does, without finding Items again for every item).
    Item itemAt(const Items& items, int32_t position) const {
        return late_bound::object(calls_.call(items, "", MemberKind::Get, Variant(int16_t(position))));
    }
    static Link link(const Item& item) { return late_bound::object(late_bound::read(item, "Link")); }
    static Id id(const Item& item) { return late_bound::read(item, "ID"); }
    static Id parentId(const Item& item) { return late_bound::read(item, "ParentID"); }
    static bool hasChild(const Item& item) { return late_bound::flag(item, "HasChild"); }
    static bool hasSibling(const Item& item) { return late_bound::flag(item, "HasSibling"); }
    static ItemOrEmpty child(const Item& item) { return late_bound::read(item, "Child"); }
    static Item sibling(const Item& item) { return late_bound::object(late_bound::read(item, "Sibling")); }
    static Item required(const ItemOrEmpty& item) { return late_bound::object(item); }
    static bool present(const ItemOrEmpty& item) { return item.isObject() && item.toObject(); }
    static std::string text(const Link& link) { return late_bound::text(link, "Text"); }
    static std::string href(const Link& link) { return late_bound::text(link, "Href"); }
    static std::string target(const Link& link) { return late_bound::text(link, "Target"); }
    static std::string icon(const Link& link) { return late_bound::text(link, "Icon"); }
    void appendEncodedText(std::string& out, const Link& link, char delimiter) const {
        const Variant encoded = calls_.call(server_, "HTMLEncode", MemberKind::Method, Variant(text(link)));
        if (encoded.isText())
            appendJsLiteral(out, encoded.text(), delimiter);
        else
            appendJsLiteral(out, encoded.toText(), delimiter);
    }

private:
    Ref<Object> tree_;
    Ref<Object> server_;
    late_bound::ArgumentList& calls_;
};

// An item number as text.
inline void appendId(std::string& out, int32_t id) { appendDecimal(out, id); }
inline void appendId(std::string& out, const Variant& id) { out += id.toText(); }

}  // namespace qv
