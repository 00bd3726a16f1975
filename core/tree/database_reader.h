#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/tree/item_record.h"
#include "core/tree/tree_walk.h"
#include "platform/automation/object.h"
#include "platform/automation/ref.h"

namespace qv {

class Item;
class Link;
class Tree;

// What the database readers share: the connection and recordset they open,
// the reading of a row into an item record and into an item's attributes,
// and the walk over the rows that follow the start row. The data-access
// objects are created by ProgID and called by member name only.

// A connection and a recordset on the tree's SQLSelectString, opened the
// way the readers open them: connection Open with ConnectString, then the
// recordset's ActiveConnection, CursorType 1 (keyset), LockType 3
// (optimistic), Source and Open. Released objects disconnect, so a reader
// that fails may simply let go of it.
//
// The columns (rs.Fields, Fields.Count, each Fields(i) and its Name) are
// read once, at the first row: they are the same for every row of the
// result, and reading them again per row would cost more than the rest of
// the row. Each row then reads each column's Value.
class DatabaseReader {
public:
    DatabaseReader() = default;
    DatabaseReader(const DatabaseReader&) = delete;
    DatabaseReader& operator=(const DatabaseReader&) = delete;

    // Opens the connection and the recordset; what was opened before a
    // failure is remembered for closeQuietly.
    void open(const Tree& tree);
    // Opens the recordset on a connection that the caller opened and keeps
    // (inside its transaction); close leaves that connection open.
    void openOn(const Tree& tree, const Ref<Object>& connection);
    bool eof();
    void moveNext();
    // Reads the current row into `record` (ReadRecordFields).
    void readRow(ItemRecord& record);

    // The end of a read: closes the recordset, then the connection.
    void close();
    // After a failure: closes the recordset and then the connection,
    // skipping what was never created or opened; raises nothing, so the
    // failure that stopped the reader is the one reported.
    void closeQuietly() noexcept;

private:
    friend void ReadRecordFields(ItemRecord& record, DatabaseReader& reader);
    void describeColumns();
    void openRecordset(const Tree& tree);

    Ref<Object> connection_, recordset_;
    bool connectionOpen_ = false, recordsetOpen_ = false;
    bool ownsConnection_ = true;
    bool described_ = false;
    std::vector<Ref<Object>> fields_;  // Fields(i), in column order
    std::vector<std::string> names_;   // Fields(i).Name
};

// Makes `record` hold every column of the current row, first to last, under
// the column's name, with the value as the database delivers it. A record
// that already holds this result's columns keeps their names and takes the
// new values. Raises what the recordset raises (3021 when no row is
// current) and 457 for two columns of the same name.
void ReadRecordFields(ItemRecord& record, DatabaseReader& reader);

// Adds every column of a row, in column order, to the item's Attributes
// under its name (a null becomes the empty text there). Takes the columns
// from the row's record, which holds exactly what the recordset delivered
// for that row. Raises 457 when the item already has such an attribute.
void AddFieldAttributes(Item& item, const ItemRecord& record);
// The same for a new item and a row that is not read again: the values are
// moved out of the record, and the item's Attributes and their entries are
// made in `arena`.
void TakeFieldAttributes(Item& item, ItemRecord& record, ObjectArena& arena);

// The database filler of the shared walk: fillItemFromRecord, then every
// column of the current row as an attribute (detached items too).
class DatabaseFiller final : public TreeWalk::Filler {
public:
    explicit DatabaseFiller(const Tree& tree) : tree_(tree) {}
    void fill(Item& item, int32_t position, const ItemRecord& record, ObjectArena& arena) const override;
    void fillTaking(Item& item, int32_t position, ItemRecord& record, ObjectArena& arena) const override;

private:
    const Tree& tree_;
    mutable std::string buffer_;  // reused by every row of the load
};

// A back-link row: QVLEVEL reads "-1" as text (the number -1 or the text
// "-1"). Raises 5 when the record has no QVLEVEL and 94 when it is null.
bool isBackLinkRow(const ItemRecord& record);
// Takes QVTEXT, QVHREF and QVTARGET of a back-link row into `backLink`,
// each only where the column is present and not null.
void takeBackLink(Link& backLink, const ItemRecord& record);

// The level last recorded while rows before the start are passed over. A
// row whose level equals it needs no detached item of its own. Numbers
// compare as numbers; a level held as text never equals it.
class RecordedLevel {
public:
    // Raises 5 when the record has no QVLEVEL.
    bool equals(const ItemRecord& record) const;
    void set(int32_t level) { level_ = level; }

private:
    double level_ = -1;
};

// The main walk over the rows after the start row: each row at the next
// position goes through TreeWalk::step until the rows end or a row leaves
// the sub-tree (that row stays current). `position` is the last position
// used and is advanced per row read.
void walkRemainingRows(DatabaseReader& reader, TreeWalk& walk, ItemRecord& record, int32_t& position);

// The description of a failure as a database store reports it: any
// password of the tree's connection string masked.
std::string describeFailure(const Tree& tree, const std::string& description);

}  // namespace qv
