#include "core/tree/text_loader.h"

#include <cerrno>
#include <new>

#include "core/tree/item_record.h"
#include "core/tree/text_records.h"
#include "core/tree/tree.h"
#include "core/core_errors.h"
#include "core/tree/tree_walk.h"
#include "platform/file/text_lines.h"
#include "platform/services.h"

namespace qv {
namespace {

// Makes the one-item tree of a file that does not exist yet. Creating it
// exclusively never empties a file that appeared meanwhile: such a file is
// simply loaded.
void createMissingFile(const std::string& path, const std::string& separator) {
    std::string content;
    files::appendLine(content, "0" + separator + "Root Title");
    try {
        currentFileSystem()->createNew(path, content);
    } catch (const Error&) {
        if (currentFileSystem()->isRegularFile(path)) return;
        // A folder in the way: report it as opening it for writing would.
        if (currentFileSystem()->isDirectory(path))
            throw files::fileError(EISDIR, path);
        throw;
    }
}

bool isBlank(std::string_view line) { return !hasNonSpace(line); }

void load(Tree& tree, const std::string& path, Variant& vFromItemId, Variant& vMaxLevel) {
    tree.setStoredModificationTime(currentFileSystem()->modificationTime(path));
    const Ref<Link> backLink = make<Link>();
    const int32_t startPosition = optionalCount(vFromItemId, 1);
    const int32_t depthLimit = optionalCount(vMaxLevel, 100);
    TextRecords records(path, tree.textSeparator());

    TextFiller filler(tree);
    TreeWalk walk(tree, depthLimit, filler);
    int32_t position = 0;

    if (startPosition == 1) {
        records.read();
        ++position;
        if (records.isBackLink()) {
            records.copyBackLink(*backLink);
            records.read();
            walk.startAtFirst(records.record(), position, backLink);
        } else {
            walk.startAtFirst(records.record(), position, nullptr);
        }
    } else {
        while (!records.atEnd() && int64_t(position) < int64_t(startPosition) - 1) {
            records.read();
            ++position;
            // Before the start line a back-link line gives way to the line
            // after it, which takes its position; its values are not used.
            if (records.isBackLink()) records.read();
            walk.detach(records.record(), position, records.level());
        }
        if (records.atEnd()) {  // the start position lies beyond the last item line
            tree.setLoaded(true);
            return;
        }
        records.read();
        ++position;
        walk.startAtPosition(records.record(), position, records.level());
    }

    while (!records.atEnd()) {
        std::string_view line = records.nextLine();
        if (isBlank(line)) break;
        ++position;
        records.parse(line);
        if (!walk.step(records.record(), position, records.level())) break;
    }
    tree.setLoaded(true);
}

}  // namespace

void LoadItemsFromTextFile(Tree& tree, Variant& vFromItemId, Variant& vMaxLevel) {
    const std::string path = tree.physicalPath();
    if (!hasNonSpace(path)) throw core_errors::kEmptyPhysicalPath.raised({}, "");
    if (!currentFileSystem()->isRegularFile(path)) {
        try {
            createMissingFile(path, tree.textSeparator());
        } catch (const Error& e) {
            throw core_errors::kInvalidPhysicalPath.raised({}, e.description());
        }
    }
    try {
        load(tree, path, vFromItemId, vMaxLevel);
    } catch (const Error& e) {
        throw core_errors::kTextLoad.raised(path, e.description());
    } catch (const std::bad_alloc&) {
        throw core_errors::kTextLoad.raised(path, "Out of memory");
    }
}

}  // namespace qv
