#pragma once

#include <string>

#include "core/model/item.h"
#include "core/model/items.h"
#include "core/model/link.h"
#include "core/tree/tree.h"

namespace qv::testing {

// One line per loaded item: "ID Text parent=ParentID child=ChildID
// sibling=SiblingID", enough to see the shape of a load at a glance.
inline std::string shape(const Tree& tree) {
    std::string out;
    const Ref<Items>& items = tree.loadedItems();
    for (int32_t i = 1; i <= items->count(); ++i) {
        const Ref<Item>& item = items->at(static_cast<size_t>(i));
        out += std::to_string(item->id()) + " " + std::string(item->link()->text()) + " parent=" + std::to_string(item->parentId()) +
               " child=" + std::to_string(item->childId()) + " sibling=" + std::to_string(item->siblingId()) + "\n";
    }
    return out;
}

}  // namespace qv::testing
