#include "core/tree/text_saver.h"

#include <new>

#include "core/tree/item_record.h"
#include "core/tree/tree.h"
#include "core/tree/tree_errors.h"
#include "platform/file/text_lines.h"
#include "platform/services.h"

namespace qv {
namespace {

std::string treeText(Tree& tree) {
    Ref<Item> root = tree.rootItem();
    const std::string& separator = tree.textSeparator();
    std::string out;
    if (appendBackLinkLine(out, root.get(), separator)) out.append("\r\n", 2);
    const Ref<Items>& items = tree.loadedItems();
    const int32_t count = items->count();
    // Generous enough for typical lines that the buffer is not moved.
    out.reserve(out.size() + static_cast<size_t>(count) * 96);
    for (int32_t i = 1; i <= count; ++i) {
        appendItemLine(out, items->at(static_cast<size_t>(i)).get(), separator);
        out.append("\r\n", 2);
    }
    return out;
}

}  // namespace

Variant SaveItemsToTextFile(Tree& tree) {
    try {
        std::string text = treeText(tree);
        currentFileSystem()->writeReplacing(tree.physicalPath(), text);
    } catch (const Error& e) {
        throw tree_errors::textSave(tree.name(), e.description());
    } catch (const std::bad_alloc&) {
        throw tree_errors::textSave(tree.name(), "Out of memory");
    }
    return Variant();
}

}  // namespace qv
