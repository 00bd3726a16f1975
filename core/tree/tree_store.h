#pragma once

#include <string>
#include <string_view>

#include "platform/automation/variant.h"

namespace qv {

class Tree;

// The reader and writer operations of one kind of store. Each receives the
// tree itself and may read and set every member of it. A store without a
// shortcut lookup or a writer leaves that entry null: the Tree then does
// nothing for that call.
struct TreeStore {
    void (*load)(Tree& tree, Variant& vFromItemId, Variant& vMaxLevel) = nullptr;
    void (*loadShortCut)(Tree& tree, std::string& strShortCut, Variant& vMaxLevel) = nullptr;
    Variant (*save)(Tree& tree) = nullptr;
};

// The store that a DataSource selects, compared exactly: "TEXT" or empty,
// "ODBC", "QVE". Null for any other text: such a tree loads and saves
// nothing.
const TreeStore* storeFor(std::string_view dataSource);

}  // namespace qv
