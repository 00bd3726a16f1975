/*
 * Writes a loaded tree back to its text file through a BlockWriter, and turns an Error or an
 * out-of-memory failure into the one save error that carries the tree's name.
 */
#include "core/tree/text_saver.h"

#include <new>

#include "core/tree/block_writer.h"
#include "core/tree/item_line.h"
#include "core/tree/tree.h"
#include "core/core_errors.h"
#include "platform/services.h"

namespace qv {
namespace {

void writeTree(Tree& tree) {
    // RootItem first: it loads an unloaded tree from the very file that is
    // about to be replaced.
    Ref<Item> root = tree.rootItem();
    const std::string& separator = tree.textSeparator();
    // No second load is needed here, since rootItem() has already run one if it was due.
    const Ref<Items>& items = tree.loadedItems();
    BlockWriter out(currentFileSystem(), tree.physicalPath());
    if (writeBackLinkLine(out, root.get(), separator)) out.append("\r\n");
    const int32_t count = items->count();
    // Items counts from 1, so the last position is count itself; an empty list writes no item
    // lines but still commits.
    for (int32_t i = 1; i <= count; ++i) {
        writeItemLine(out, items->at(static_cast<size_t>(i)).get(), separator);
        out.append("\r\n");
    }
    out.commit();
}

}  // namespace

Variant SaveItemsToTextFile(Tree& tree) {
    try {
        writeTree(tree);
    } catch (const Error& e) {
        throw core_errors::kTextSave.raised(tree.name(), e.description());
    } catch (const std::bad_alloc&) {
        throw core_errors::kTextSave.raised(tree.name(), "Out of memory");
    }
    return Variant();
}

}  // namespace qv
