#include "core/tree/text_shortcut.h"

#include <new>

#include "core/tree/item_record.h"
#include "core/tree/tree.h"
#include "core/tree/tree_errors.h"
#include "core/tree/tree_walk.h"
#include "platform/file/file_system.h"
#include "platform/file/text_lines.h"

namespace qv {
namespace {

void lookUp(Tree& tree, const std::string& path, const std::string& shortCut, Variant& vMaxLevel) {
    using R = ItemRecord;
    tree.setStoredModificationTime(files::modificationTime(path));
    const Ref<Link> backLink = make<Link>();
    bool backLinkRead = false;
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

    // Every line of the search becomes a detached item, the found one too.
    bool found = false;
    while (!found && !lines.atEnd()) {
        readRecord();
        ++position;
        if (record.text(R::kLevel, scratch) == "-1") {
            std::string_view v;
            if (record.tryText(R::kText, v, scratch)) backLink->setText(std::string(v));
            if (record.tryText(R::kHref, v, scratch)) backLink->setHref(std::string(v));
            if (record.tryText(R::kTarget, v, scratch)) backLink->setTarget(std::string(v));
            backLinkRead = true;
            readRecord();
        }
        walk.detach(record, position, record.toI4(R::kLevel));
        found = record.text(R::kShortCut, scratch) == shortCut;
    }
    if (!found) {
        tree.setLoaded(true);
        return;
    }
    const bool levelZero = record.text(R::kLevel, scratch) == "0";
    walk.startAtShortCut(record, position, levelZero ? 0 : record.toI4(R::kLevel), levelZero,
                         backLinkRead ? backLink : Ref<Link>());

    // Unlike the loader, a blank line does not end the walk: it has no
    // level and fails.
    while (!lines.atEnd()) {
        readRecord();
        ++position;
        if (!walk.step(record, position, record.toI4(R::kLevel))) break;
    }
    tree.setLoaded(true);
}

}  // namespace

void LoadShortCutFromTextFile(Tree& tree, std::string& strShortCut, Variant& vMaxLevel) {
    const std::string path = tree.physicalPath();
    try {
        lookUp(tree, path, strShortCut, vMaxLevel);
    } catch (const Error& e) {
        throw tree_errors::textShortCut(path, e.description());
    } catch (const std::bad_alloc&) {
        throw tree_errors::textShortCut(path, "Out of memory");
    }
}

}  // namespace qv
