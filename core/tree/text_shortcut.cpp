/*
 * Finds one item of a text tree by its shortcut and loads what hangs below it, in a single pass
 * over the file's records. The search feeds each line to a TreeWalk as a detached item; the same
 * walk then starts at the match and takes the following lines until it refuses one or the file
 * ends.
 */
#include "core/tree/text_shortcut.h"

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

void lookUp(Tree& tree, const std::string& path, const std::string& shortCut, Variant& vMaxLevel) {
    tree.setStoredModificationTime(currentFileSystem()->modificationTime(path));
    const Ref<Link> backLink = make<Link>();
    bool backLinkRead = false;
    const int32_t depthLimit = optionalCount(vMaxLevel, 100);
    TextRecords records(path, tree.textSeparator());

    TextFiller filler(tree);
    TreeWalk walk(tree, depthLimit, filler);
    int32_t position = 0;

    // Every line of the search becomes a detached item, the found one too.
    bool found = false;
    while (!found && !records.atEnd()) {
        records.read();
        ++position;
        // A back-link line is not an item, so the item line after it is read in the same round and
        // takes the position: a back-link line and two item lines give positions 1 and 2. A
        // back-link line with nothing after it raises.
        if (records.isBackLink()) {
            records.copyBackLink(*backLink);
            backLinkRead = true;
            records.read();
        }
        walk.detach(records.record(), position, records.level());
        found = records.text(ItemRecord::kShortCut) == shortCut;
    }
    if (!found) {
        // Marked as loaded even without a match, so that a later use of RootItem or Items does not
        // load the whole file.
        tree.setLoaded(true);
        return;
    }
    // This compares the text as written, so a level column holding "00" does not count as level
    // zero here.
    const bool levelZero = records.levelText() == "0";
    walk.startAtShortCut(records.record(), position, levelZero ? 0 : records.level(), levelZero,
                         backLinkRead ? backLink : Ref<Link>());

    // Unlike the loader, a blank line does not end the walk: it has no
    // level and fails.
    while (!records.atEnd()) {
        records.read();
        ++position;
        if (!walk.step(records.record(), position, records.level())) break;
    }
    tree.setLoaded(true);
}

}  // namespace

void LoadShortCutFromTextFile(Tree& tree, std::string& strShortCut, Variant& vMaxLevel) {
    const std::string path = tree.physicalPath();
    try {
        lookUp(tree, path, strShortCut, vMaxLevel);
    } catch (const Error& e) {
        throw core_errors::kTextShortCut.raised(path, e.description());
    } catch (const std::bad_alloc&) {
        throw core_errors::kTextShortCut.raised(path, "Out of memory");
    }
}

}  // namespace qv
