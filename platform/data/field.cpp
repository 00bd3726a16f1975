/*
 * Gives automation code a view of one column: each read or write passes the stored index to the
 * shared RowCursor, so the object holds no value itself. Shared ownership keeps the cursor alive
 * for a Field still held after its recordset closes.
 */
#include "platform/data/field.h"
#include "platform/automation/class_info.h"

#include "platform/data/row_cursor.h"

namespace qv {

Field::Field(std::shared_ptr<RowCursor> cursor, size_t index) : cursor_(std::move(cursor)), index_(index) {}

Field::~Field() = default;

Variant Field::value() const { return cursor_->value(index_); }

void Field::setValue(const Variant& value) { cursor_->assign(index_, value); }

const std::string& Field::name() const { return cursor_->column(index_).name; }

const ClassInfo& Field::classInfo() const {
    // Value is registered twice, as getter and as setter; Name has only a getter.
    static const ClassInfo info = ClassBuilder<Field>("Field", "ADODB.Field")
                                      .get<&Field::value>("Value")
                                      .let<&Field::setValue>("Value", {byVal("Value")})
                                      .get<&Field::name>("Name")
                                      .defaultMember("Value")
                                      .build();
    return info;
}

}  // namespace qv
