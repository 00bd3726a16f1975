#pragma once

#include <string>
#include <string_view>

#include "addon/quote_escaping.h"
#include "platform/automation/late_bound.h"
#include "platform/automation/platform_errors.h"
#include "platform/automation/tree_reader.h"
#include "platform/automation/variant.h"

namespace qv {

// The two ways a renderer reads the tree it draws, with one set of
// functions so that each renderer's drawing loop is written once and works
// with either. Each function reads the member named in its comment, and
// raises 91 where reading that member by name and using the result as an
// object would: an empty Items, RootItem, Link or item.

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

    Items items() { return nonNull(tree_.treeItems()); }                              // Items
    static int32_t count(Items items) { return items->itemCount(); }                    // Count
    static int16_t shortCount(Items items) { return Variant(count(items)).toI2(); }     // Count, 16-bit
    ItemOrEmpty rootItem() { return tree_.treeRoot(); }                                  // RootItem
    // REQUIRES: 1 <= position <= count(items).
    static Item itemAt(Items items, int32_t position) { return nonNull(items->itemAt(position)); }
    static Link link(Item item) { return nonNull(item->itemLink()); }                   // Link
    static Id id(Item item) { return item->itemId(); }                                   // ID
    static Id parentId(Item item) { return item->itemParentId(); }                       // ParentID
    static bool hasChild(Item item) { return item->itemHasChild(); }                     // HasChild
    static bool hasSibling(Item item) { return item->itemHasSibling(); }                 // HasSibling
    static ItemOrEmpty child(Item item) { return item->childItem(); }                    // Child, not yet used
    static Item sibling(Item item) { return nonNull(item->siblingItem()); }              // Sibling
    static Item required(ItemOrEmpty item) { return nonNull(item); }
    static std::string_view text(Link link) { return link->linkText(); }                 // Text
    static std::string_view href(Link link) { return link->linkHref(); }                 // Href
    static std::string_view target(Link link) { return link->linkTarget(); }             // Target
    static std::string_view icon(Link link) { return link->linkIcon(); }                 // Icon
    // Text, HTML-encoded, as it stands inside a script string.
    void appendEncodedText(std::string& out, Link link, char delimiter) const {
        (void)delimiter;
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

    uint64_t stamp() const { return 0; }

    NamedTreeSource(const Ref<Object>& tree, const Ref<Object>& server, late_bound::ArgumentList& calls)
        : tree_(tree), server_(server), calls_(calls) {}

    Items items() const { return late_bound::object(late_bound::read(tree_, "Items")); }
    static int32_t count(const Items& items) { return late_bound::read(items, "Count").toI4(); }
    static int16_t shortCount(const Items& items) { return late_bound::read(items, "Count").toI2(); }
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
