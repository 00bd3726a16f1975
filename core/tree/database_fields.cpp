/*
 * Reads the rows of an ADO recordset into item records and copies those records into items. The
 * first row read fetches the column objects and their names, and later rows ask the same objects
 * for their current Value. A caller opens the reader, alternates readRow with moveNext until eof,
 * and ends with close, or with closeQuietly after a failure. walkRemainingRows runs that loop for
 * the rows after the start row and passes each record to the TreeWalk.
 */
#include "core/tree/database_fields.h"

#include <vector>

#include "core/model/item.h"
#include "core/model/link.h"
#include "core/tree/tree.h"
#include "platform/automation/class_info.h"
#include "platform/automation/component_registry.h"
#include "platform/data/connect_string.h"

namespace qv {
namespace {

// Reads a property that takes no arguments. The object comes in as a reference, so describeColumns
// tests Fields and each field for null before passing them here.
Variant getMember(Object& object, std::string_view name) {
    std::vector<Variant> none;
    return object.invoke(name, MemberKind::Get, none);
}

void callMember(Object& object, std::string_view name, std::vector<Variant> args = {}) {
    object.invoke(name, MemberKind::Method, args);
}

}  // namespace

void DatabaseReader::describeColumns() {
    Ref<Object> fields = getMember(*recordset_, "Fields").toObject();
    if (!fields) throw errors::objectNotSet();
    const int32_t count = getMember(*fields, "Count").toI4();
    names_.clear();
    fields_.clear();
    // One argument list serves the whole loop. Its index counts from 0, as ADO's Fields does,
    // while the record's columns count from 1.
    std::vector<Variant> index(1);
    for (int32_t i = 0; i < count; ++i) {
        index[0] = Variant(i);
        Ref<Object> field = fields->invoke("Item", MemberKind::Get, index).toObject();
        if (!field) throw errors::objectNotSet();
        names_.push_back(getMember(*field, "Name").toText());
        fields_.push_back(std::move(field));
    }
    // Set last: if a column raises halfway, the next row read describes them all again, and the
    // clear() calls above drop the partial lists.
    described_ = true;
}

void ReadRecordFields(ItemRecord& record, DatabaseReader& reader) {
    if (!reader.described_) reader.describeColumns();
    const std::vector<std::string>& names = reader.names_;
    const KeyedCollection<Variant>& held = record.columns();
    // The record is reused only if both counts and every name, in order, agree. For columns A, B,
    // a record holding A, B takes new values at places 1 and 2, while one holding B, A is cleared
    // and filled afresh.
    bool sameColumns = held.count() == names.size() && record.count() == held.count();
    for (size_t i = 0; sameColumns && i < names.size(); ++i) sameColumns = held.keyAt(int64_t(i) + 1) == names[i];
    if (!sameColumns) record.clear();
    for (size_t i = 0; i < names.size(); ++i) {
        Variant value = getMember(*reader.fields_[i], "Value");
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
    // Makes room for what the item already has as well: 2 attributes held and 5 columns reserve 7.
    attributes->reserve(attributes->entries().count() + columns.count());
    for (size_t i = 1; i <= columns.count(); ++i) attributes->add(columns.at(int64_t(i)), columns.keyAt(int64_t(i)));
}

void DatabaseReader::open(const Tree& tree) {
    ComponentRegistry& registry = ComponentRegistry::instance();
    connection_ = registry.create("ADODB.Connection");
    callMember(*connection_, "Open", {Variant(tree.connectString())});
    connectionOpen_ = true;
    recordset_ = registry.create("ADODB.Recordset");
    recordset_->set("ActiveConnection", connection_);
    recordset_->let("CursorType", Variant(int16_t(1)));
    recordset_->let("LockType", Variant(int16_t(3)));
    recordset_->let("Source", Variant(tree.sqlSelectString()));
    callMember(*recordset_, "Open");
    recordsetOpen_ = true;
}

bool DatabaseReader::eof() { return getMember(*recordset_, "EOF").toBool(); }

void DatabaseReader::moveNext() { callMember(*recordset_, "MoveNext"); }

void DatabaseReader::readRow(ItemRecord& record) { ReadRecordFields(record, *this); }

void DatabaseReader::close() {
    // The flag drops before the call, so closeQuietly does not repeat a Close that raised but
    // still closes the connection.
    recordsetOpen_ = false;
    callMember(*recordset_, "Close");
    connectionOpen_ = false;
    callMember(*connection_, "Close");
}

void DatabaseReader::closeQuietly() noexcept {
    auto quietly = [](Object* object, bool& open) {
        if (!object || !open) return;
        open = false;
        try {
            callMember(*object, "Close");
        } catch (...) {
        }
    };
    quietly(recordset_.get(), recordsetOpen_);
    quietly(connection_.get(), connectionOpen_);
}

void DatabaseFiller::fill(Item& item, int32_t position, const ItemRecord& record) const {
    fillItemFromRecord(tree_, item, position, record);
    AddFieldAttributes(item, record);
}

bool isBackLinkRow(const ItemRecord& record) {
    std::string scratch;
    return record.text(ItemRecord::kLevel, scratch) == "-1";
}

void takeBackLink(Link& backLink, const ItemRecord& record) { copyBackLinkFields(record, backLink); }

bool RecordedLevel::equals(const ItemRecord& record) const {
    const Variant level = record.value(ItemRecord::kLevel);
    // The level is compared without rounding, so 1.5 does not match a recorded 1 or 2.
    return level.isNumeric() && level.toDouble() == level_;
}

void walkRemainingRows(DatabaseReader& reader, TreeWalk& walk, ItemRecord& record, int32_t& position) {
    while (!reader.eof()) {
        // Counted before the row is read, so with a start row at 3 the first row here is 4; a row
        // that step refuses has been counted too.
        ++position;
        reader.readRow(record);
        if (!walk.step(record, position, record.toI4(ItemRecord::kLevel))) return;
        reader.moveNext();
    }
}

std::string describeFailure(const Tree& tree, const std::string& description) {
    return maskSecrets(description, connectStringSecrets(tree.connectString()));
}

}  // namespace qv
