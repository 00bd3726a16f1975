#include "core/tree/text_loader.h"

#include <cerrno>
#include <new>

#include "core/tree/item_record.h"
#include "core/tree/tree.h"
#include "core/tree/tree_errors.h"
#include "core/tree/tree_walk.h"
#include "platform/file/file_system.h"
#include "platform/file/text_lines.h"

namespace qv {
namespace {

// Makes the one-item tree of a file that does not exist yet. Creating it
// exclusively never empties a file that appeared meanwhile: such a file is
// simply loaded.
void createMissingFile(const std::string& path, const std::string& separator) {
    std::string content;
    files::appendLine(content, "0" + separator + "Root Title");
    try {
        files::createNewFile(path, content);
    } catch (const Error&) {
        if (files::isRegularFile(path)) return;
        // A folder in the way: report it as opening it for writing would.
        if (files::isDirectory(path))
            throw files::fileError(EISDIR, path);
        throw;
    }
}

bool isBlank(std::string_view line) { return !hasNonSpace(line); }

void load(Tree& tree, const std::string& path, Variant& vFromItemId, Variant& vMaxLevel) {
    using R = ItemRecord;
    tree.setStoredModificationTime(files::modificationTime(path));
    const Ref<Link> backLink = make<Link>();
    const int32_t startPosition = optionalCount(vFromItemId, 1);
    const int32_t depthLimit = optionalCount(vMaxLevel, 100);
    const std::string content = files::readWholeFile(path);
    const std::string separator = tree.textSeparator();

    TextFiller filler(tree);
    TreeWalk walk(tree, depthLimit, filler);
    files::LineCursor lines(content);
    ItemRecord record;
    std::string scratch;
    int32_t position = 0;
    auto readRecord = [&] {
        if (lines.atEnd()) throw files::inputPastEnd();
        record.clear();
        parseTextRecord(record, lines.next(), separator);
    };
    // Before the start line a back-link line gives way to the line after
    // it, which takes its position; its values are not used.
    auto passBackLink = [&] {
        if (record.text(R::kLevel, scratch) != "-1") return;
        readRecord();
    };

    if (startPosition == 1) {
        readRecord();
        ++position;
        if (record.text(R::kLevel, scratch) == "-1") {
            std::string_view v;
            if (record.tryText(R::kText, v, scratch)) backLink->setText(std::string(v));
            if (record.tryText(R::kHref, v, scratch)) backLink->setHref(std::string(v));
            if (record.tryText(R::kTarget, v, scratch)) backLink->setTarget(std::string(v));
            readRecord();
            walk.startAtFirst(record, position, backLink);
        } else {
            walk.startAtFirst(record, position, nullptr);
        }
    } else {
        while (!lines.atEnd() && int64_t(position) < int64_t(startPosition) - 1) {
            readRecord();
            ++position;
            passBackLink();
            walk.detach(record, position, record.toI4(R::kLevel));
        }
        if (lines.atEnd()) {  // the start position lies beyond the last item line
            tree.setLoaded(true);
            return;
        }
        readRecord();
        ++position;
        walk.startAtPosition(record, position, record.toI4(R::kLevel));
    }

    while (!lines.atEnd()) {
        std::string_view line = lines.next();
        if (isBlank(line)) break;
        ++position;
        record.clear();
        parseTextRecord(record, line, separator);
        if (!walk.step(record, position, record.toI4(R::kLevel))) break;
    }
    tree.setLoaded(true);
}

}  // namespace

void LoadItemsFromTextFile(Tree& tree, Variant& vFromItemId, Variant& vMaxLevel) {
    const std::string path = tree.physicalPath();
    if (!hasNonSpace(path)) throw tree_errors::emptyPhysicalPath("");
    if (!files::isRegularFile(path)) {
        try {
            createMissingFile(path, tree.textSeparator());
        } catch (const Error& e) {
            throw tree_errors::invalidPhysicalPath(e.description());
        }
    }
    try {
        load(tree, path, vFromItemId, vMaxLevel);
    } catch (const Error& e) {
        throw tree_errors::textLoad(path, e.description());
    } catch (const std::bad_alloc&) {
        throw tree_errors::textLoad(path, "Out of memory");
    }
}

}  // namespace qv
