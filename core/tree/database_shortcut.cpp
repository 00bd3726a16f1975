#include "core/tree/database_shortcut.h"

#include <new>

#include "core/model/link.h"
#include "core/tree/database_reader.h"
#include "core/tree/item_record.h"
#include "core/tree/tree.h"
#include "core/core_errors.h"
#include "core/tree/tree_walk.h"

namespace qv {
namespace {

// The row's QVSHORTCUT read as text equals `shortCut`; a null one does not.
// Raises 5 when the row has no QVSHORTCUT column.
bool carriesShortCut(const ItemRecord& record, const std::string& shortCut) {
    std::string scratch;
    if (record.value(ItemRecord::kShortCut).isNull()) return false;
    return record.text(ItemRecord::kShortCut, scratch) == shortCut;
}

void lookUp(Tree& tree, DatabaseReader& reader, const std::string& shortCut, Variant& vMaxLevel) {
    using R = ItemRecord;
    const Ref<Link> backLink = make<Link>();
    const int32_t depthLimit = optionalCount(vMaxLevel, 100);
    reader.open(tree);
    DatabaseFiller filler(tree);
    TreeWalk walk(tree, depthLimit, filler);
    ItemRecord record;
    std::string scratch;
    int32_t position = 0;

    // Every row of the search whose level differs from the one recorded
    // before it becomes a detached item, the found row too.
    RecordedLevel recorded;
    bool searching = true, backLinkMet = false;
    while (searching && !reader.eof()) {
        ++position;
        reader.readRow(record);
        if (isBackLinkRow(record)) {
            takeBackLink(*backLink, record);
            reader.moveNext();
            reader.readRow(record);
            backLinkMet = true;
        }
        if (!recorded.equals(record)) {
            const int32_t level = record.toI4(R::kLevel);
            walk.detach(record, position, level);
            recorded.set(level);
        }
        if (carriesShortCut(record, shortCut))
            searching = false;
        else
            reader.moveNext();
    }
    if (searching) {  // no row carries the shortcut
        reader.close();
        tree.setLoaded(true);
        return;
    }

    const bool levelZero = record.text(R::kLevel, scratch) == "0";
    walk.startAtShortCut(record, position, levelZero ? 0 : record.toI4(R::kLevel), levelZero,
                         backLinkMet ? backLink : Ref<Link>());
    reader.moveNext();
    walkRemainingRows(reader, walk, record, position);
    reader.close();
    tree.setLoaded(true);
}

}  // namespace

void LoadShortCutFromDatabase(Tree& tree, std::string& strShortCut, Variant& vMaxLevel) {
    DatabaseReader reader;
    std::string cause;
    try {
        lookUp(tree, reader, strShortCut, vMaxLevel);
        return;
    } catch (const Error& e) {
        cause = describeFailure(tree, e.description());
    } catch (const std::bad_alloc&) {
        cause = "Out of memory";
    }
    reader.closeQuietly();
    throw core_errors::kDatabaseShortCut.raised(tree.name(), cause);
}

}  // namespace qv
