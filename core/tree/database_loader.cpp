/*
 * Loads a tree from its query in one forward pass over the rows. The start row is either the first
 * row, which a back-link row may precede, or a later one reached by passing over the rows before
 * it. Both ways leave the reader on the row after the start row, where walkRemainingRows takes
 * over with the same record and position. The loaded flag is set only after the reader has closed
 * without raising.
 */
#include "core/tree/database_loader.h"

#include <new>

#include "core/model/link.h"
#include "core/tree/database_reader.h"
#include "core/tree/item_record.h"
#include "core/tree/tree.h"
#include "core/core_errors.h"
#include "core/tree/tree_walk.h"

namespace qv {
namespace {

void load(Tree& tree, Variant& vFromItemId, Variant& vMaxLevel) {
    using R = ItemRecord;
    const Ref<Link> backLink = make<Link>();
    // Both options are converted before the connection opens, so an error in them comes before any
    // database work.
    const int32_t startPosition = optionalCount(vFromItemId, 1);
    const int32_t depthLimit = optionalCount(vMaxLevel, 100);
    DatabaseReader reader;
    reader.open(tree);
    DatabaseFiller filler(tree);
    TreeWalk walk(tree, depthLimit, filler);
    ItemRecord record;
    int32_t position = 0;

    if (startPosition == 1) {
        reader.readRow(record);
        if (isBackLinkRow(record)) {
            takeBackLink(*backLink, record);
            reader.moveNext();
            reader.readRow(record);
        }
        ++position;
        walk.startAtFirst(record, position, backLink);
        reader.moveNext();
    } else {
        // The rows before the start row give the start item its parent; a
        // row at the level recorded last needs no detached item.
        RecordedLevel recorded;
        // With a start row of 4 this passes over positions 1 to 3 and leaves row 4 current.
        while (int64_t(position) < int64_t(startPosition) - 1 && !reader.eof()) {
            ++position;
            reader.readRow(record);
            if (isBackLinkRow(record)) {  // passed over: the row after it takes its place
                reader.moveNext();
                reader.readRow(record);
            }
            // Levels 0, 1, 1, 2 detach items for the first, second and fourth rows; the third
            // repeats the recorded level.
            if (!recorded.equals(record)) {
                const int32_t level = record.toI4(R::kLevel);
                walk.detach(record, position, level);
                recorded.set(level);
            }
            reader.moveNext();
        }
        // With 5 rows, a start row of 6 ends the loop by position and one of 9 ends it by eof;
        // both arrive here.
        if (reader.eof()) {  // the start row lies beyond the last row
            reader.close();
            tree.setLoaded(true);
            return;
        }
        ++position;
        reader.readRow(record);
        walk.startAtPosition(record, position, record.toI4(R::kLevel));
        reader.moveNext();
    }

    walkRemainingRows(reader, walk, record, position);
    reader.close();
    tree.setLoaded(true);
}

}  // namespace

void LoadItemsFromDatabase(Tree& tree, Variant& vFromItemId, Variant& vMaxLevel) {
    try {
        load(tree, vFromItemId, vMaxLevel);
    } catch (const Error& e) {
        // The reader is local to load, so it has already let go of its connection and recordset
        // when this handler runs.
        throw core_errors::kDatabaseLoad.raised(tree.name(), describeFailure(tree, e.description()));
    } catch (const std::bad_alloc&) {
        throw core_errors::kDatabaseLoad.raised(tree.name(), "Out of memory");
    }
}

}  // namespace qv
