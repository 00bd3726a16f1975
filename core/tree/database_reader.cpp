/*
 * Reads database rows through late-bound ADO objects and moves them into items. The reader either
 * opens a connection of its own or borrows one from the caller, and both ways meet in
 * openRecordset. Column objects and names are fetched once and shared by all rows, while the
 * caller's record is refilled in place as long as its columns match. TreeWalk gets its items
 * filled through DatabaseFiller, which either copies a record's values into attributes or moves
 * them out.
 */
#include "core/tree/database_reader.h"

#include <vector>

#include "core/model/item.h"
#include "core/model/link.h"
#include "core/tree/tree.h"
#include "platform/automation/class_info.h"
#include "platform/automation/component_registry.h"
#include "platform/automation/late_bound.h"
#include "platform/data/connect_string.h"

namespace qv {

void DatabaseReader::describeColumns() {
    Ref<Object> fields = late_bound::read(recordset_, "Fields").toObject();
    if (!fields) throw errors::objectNotSet();
    const int32_t count = late_bound::read(fields, "Count").toI4();
    // Emptied first because an earlier attempt may have raised partway; described_ is still false
    // then, and the columns are read from the start again.
    names_.clear();
    fields_.clear();
    for (int32_t i = 0; i < count; ++i) {
        Ref<Object> field = late_bound::read(fields, "Item", Variant(i)).toObject();
        if (!field) throw errors::objectNotSet();
        names_.push_back(late_bound::read(field, "Name").toText());
        fields_.push_back(std::move(field));
    }
    described_ = true;
}

void ReadRecordFields(ItemRecord& record, DatabaseReader& reader) {
    if (!reader.described_) reader.describeColumns();
    const std::vector<std::string>& names = reader.names_;
    const KeyedCollection<Variant>& held = record.columns();
    // A record left short by a failed Value read fails the count test at the next row and is
    // cleared, so no half-filled column list is carried on.
    bool sameColumns = held.count() == names.size() && record.count() == held.count();
    for (size_t i = 0; sameColumns && i < names.size(); ++i) sameColumns = held.keyAt(int64_t(i) + 1) == names[i];
    if (!sameColumns) record.clear();
    for (size_t i = 0; i < names.size(); ++i) {
        Variant value = late_bound::read(reader.fields_[i], "Value");
        if (sameColumns)
            record.replaceColumnValue(i + 1, std::move(value));
        else
            record.addColumn(names[i], std::move(value));
    }
}

void AddFieldAttributes(Item& item, const ItemRecord& record) {
    Ref<Attributes> attributes = item.attributes();
    if (!attributes) throw errors::objectNotSet();
    const KeyedCollection<Variant>& columns = record.columns();
    attributes->reserve(attributes->entries().count() + columns.count());
    for (size_t i = 1; i <= columns.count(); ++i) attributes->add(columns.at(int64_t(i)), columns.keyAt(int64_t(i)));
}

void TakeFieldAttributes(Item& item, ItemRecord& record, ObjectArena& arena) {
    // The new list is built apart and given to the item only when complete, replacing the list it
    // had. If an entry raises, the item keeps its old list, but the values already taken are gone
    // from the record.
    Ref<Attributes> attributes = arena.make<Attributes>();
    const size_t count = record.columns().count();
    attributes->reserve(count);
    for (size_t i = 1; i <= count; ++i)
        attributes->addTaking(record.takeColumnValue(i), record.columns().keyAt(int64_t(i)), arena);
    item.setAttributes(attributes);
}

void DatabaseReader::open(const Tree& tree) {
    connection_ = ComponentRegistry::instance().create("ADODB.Connection");
    late_bound::invokeMethod(connection_, "Open", Variant(tree.connectString()));
    // Set only once Open has succeeded, so closeQuietly never closes a connection that failed to
    // open.
    connectionOpen_ = true;
    openRecordset(tree);
}

void DatabaseReader::openOn(const Tree& tree, const Ref<Object>& connection) {
    connection_ = connection;
    // connectionOpen_ stays false as well, so closeQuietly leaves the caller's connection alone
    // just as close does.
    ownsConnection_ = false;
    openRecordset(tree);
}

void DatabaseReader::openRecordset(const Tree& tree) {
    // The connection, cursor type, lock type and source have to be set before Open, since ADO does
    // not let them change on an open recordset.
    recordset_ = ComponentRegistry::instance().create("ADODB.Recordset");
    late_bound::set(recordset_, "ActiveConnection", connection_);
    late_bound::let(recordset_, "CursorType", Variant(int16_t(1)));
    late_bound::let(recordset_, "LockType", Variant(int16_t(3)));
    late_bound::let(recordset_, "Source", Variant(tree.sqlSelectString()));
    late_bound::invokeMethod(recordset_, "Open");
    recordsetOpen_ = true;
}

bool DatabaseReader::eof() { return late_bound::read(recordset_, "EOF").toBool(); }

void DatabaseReader::moveNext() { late_bound::invokeMethod(recordset_, "MoveNext"); }

void DatabaseReader::readRow(ItemRecord& record) { ReadRecordFields(record, *this); }

void DatabaseReader::close() {
    // Each flag is cleared before its Close. If the recordset's Close raises, connectionOpen_ is
    // still set for an owned connection, and closeQuietly closes just that.
    recordsetOpen_ = false;
    late_bound::invokeMethod(recordset_, "Close");
    if (!ownsConnection_) return;
    connectionOpen_ = false;
    late_bound::invokeMethod(connection_, "Close");
}

void DatabaseReader::closeQuietly() noexcept {
    auto quietly = [](const Ref<Object>& object, bool& open) {
        if (!object || !open) return;
        open = false;
        // Caught per object, so a recordset that fails to close does not keep the connection from
        // being closed; the function is noexcept, and an exception leaving it would end the
        // process.
        try {
            late_bound::invokeMethod(object, "Close");
        } catch (...) {
        }
    };
    quietly(recordset_, recordsetOpen_);
    quietly(connection_, connectionOpen_);
}

void DatabaseFiller::fill(Item& item, int32_t position, const ItemRecord& record, ObjectArena& arena) const {
    fillItemFromRecord(tree_, item, position, record, arena, buffer_);
    AddFieldAttributes(item, record);
}

void DatabaseFiller::fillTaking(Item& item, int32_t position, ItemRecord& record, ObjectArena& arena) const {
    // The item's own fields have to be filled first: TakeFieldAttributes moves the values out of
    // the record, leaving nothing for fillItemFromRecord to read.
    fillItemFromRecord(tree_, item, position, record, arena, buffer_);
    TakeFieldAttributes(item, record, arena);
}

bool isBackLinkRow(const ItemRecord& record) {
    std::string scratch;
    return record.text(ItemRecord::kLevel, scratch) == "-1";
}

void takeBackLink(Link& backLink, const ItemRecord& record) { copyBackLinkFields(record, backLink); }

bool RecordedLevel::equals(const ItemRecord& record) const {
    const Variant level = record.value(ItemRecord::kLevel);
    // The type is tested before the conversion, so after set(2) a numeric 2 matches but the text
    // "2" does not, and the loader detaches an item for that row.
    return level.isNumeric() && level.toDouble() == level_;
}

void walkRemainingRows(DatabaseReader& reader, TreeWalk& walk, ItemRecord& record, int32_t& position) {
    while (!reader.eof()) {
        ++position;
        reader.readRow(record);
        // A refused row ends the walk before moveNext, so the rows behind it are never read.
        if (!walk.step(record, position, record.toI4(ItemRecord::kLevel))) return;
        reader.moveNext();
    }
}

std::string describeFailure(const Tree& tree, const std::string& description) {
    // The strings to mask come from the tree's own connection string, so a password that an error
    // text quotes from elsewhere is not covered.
    return maskSecrets(description, connectStringSecrets(tree.connectString()));
}

}  // namespace qv
