#pragma once

#include <cstdint>
#include <string_view>

#include "platform/export.h"

namespace qv {

// Typed, read-only access to a navigation tree for code in another library
// than the tree's own. The add-on never links the core: it finds these
// interfaces on the objects it is given by a dynamic_cast from Object (as a
// dual interface would be found) and reaches any other object by member name
// instead, with the same results. Each function gives what the automation
// member named beside it gives; texts and pointers stay valid while the tree
// is held and nothing changes it.

// A hyperlink: Text, Href, Target, Icon.
class QV_API LinkReader {
public:
    virtual std::string_view linkText() const = 0;
    virtual std::string_view linkHref() const = 0;
    virtual std::string_view linkTarget() const = 0;
    virtual std::string_view linkIcon() const = 0;

protected:
    virtual ~LinkReader();
};

// One item.
class QV_API ItemReader {
public:
    virtual int32_t itemId() const = 0;        // ID
    virtual int32_t itemParentId() const = 0;  // ParentID
    virtual int32_t itemLevel() const = 0;     // Level
    virtual bool itemHasChild() const = 0;     // HasChild
    virtual bool itemHasSibling() const = 0;   // HasSibling
    // Child and Sibling: null where those give an empty reference.
    virtual const ItemReader* childItem() const = 0;
    virtual const ItemReader* siblingItem() const = 0;
    // Link: null where it gives an empty reference.
    virtual const LinkReader* itemLink() const = 0;

protected:
    virtual ~ItemReader();
};

// A tree's items in order: Count and the 1-based default member.
class QV_API ItemsReader {
public:
    virtual int32_t itemCount() const = 0;
    // REQUIRES: 1 <= position <= itemCount(). Null for an empty entry.
    virtual const ItemReader* itemAt(int32_t position) const = 0;

protected:
    virtual ~ItemsReader();
};

// A tree: Items and RootItem, which load the tree first as those members do
// (raising what loading raises), and the stamp of its content.
class QV_API TreeReader {
public:
    virtual const ItemsReader* treeItems() = 0;  // null where Items is empty
    virtual const ItemReader* treeRoot() = 0;    // null where RootItem is empty
    // Nonzero while the tree is an unchanged shared snapshot: two trees with
    // the same nonzero stamp have the same content, so output drawn from one
    // may stand for the other. 0 for a tree that anyone may change.
    virtual uint64_t snapshotStamp() const = 0;

protected:
    virtual ~TreeReader();
};

// A page's output: appends bytes exactly as Write with the same text does.
class QV_API OutputSink {
public:
    virtual void appendOutput(std::string_view bytes) = 0;

protected:
    virtual ~OutputSink();
};

}  // namespace qv
