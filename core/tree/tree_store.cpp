#include "core/tree/tree_store.h"

#include "core/tree/database_loader.h"
#include "core/tree/database_saver.h"
#include "core/tree/database_shortcut.h"
#include "core/tree/editor_file_loader.h"
#include "core/tree/text_loader.h"
#include "core/tree/text_saver.h"
#include "core/tree/text_shortcut.h"

namespace qv {
namespace {

// The stores by DataSource: loader, shortcut lookup and saver of each; a
// null entry is an operation the store does not offer (the editor file is
// read only).
const TreeStore kTextStore{&LoadItemsFromTextFile, &LoadShortCutFromTextFile, &SaveItemsToTextFile};
const TreeStore kDatabaseStore{&LoadItemsFromDatabase, &LoadShortCutFromDatabase, &SaveItemsToDatabase};
const TreeStore kEditorFileStore{&LoadItemsFromEditorFile, nullptr, nullptr};

}  // namespace

const TreeStore* storeFor(std::string_view dataSource) {
    if (dataSource.empty() || dataSource == "TEXT") return &kTextStore;
    if (dataSource == "ODBC") return &kDatabaseStore;
    if (dataSource == "QVE") return &kEditorFileStore;
    return nullptr;
}

}  // namespace qv
