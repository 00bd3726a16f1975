/*
 * Builds one Field per cursor column and finds them by position or name through RowCursor::find.
 * Reads return the prepared Field, while writes go straight to the cursor's row being added.
 */
#include "platform/data/fields.h"
#include "platform/automation/class_info.h"

#include "platform/data/row_cursor.h"

namespace qv {

Fields::Fields(std::shared_ptr<RowCursor> cursor) : cursor_(std::move(cursor)) {
    fields_.reserve(cursor_->count());
    for (size_t i = 0; i < cursor_->count(); ++i) fields_.push_back(make<Field>(cursor_, i));
}

Fields::~Fields() = default;

int32_t Fields::count() const { return static_cast<int32_t>(fields_.size()); }

// The vector is indexed without a bounds check, so this relies on find raising for an unknown
// index and on the cursor gaining no column after construction.
Ref<Field> Fields::item(const Variant& index) const { return fields_[cursor_->find(index)]; }

void Fields::setItem(const Variant& index, const Variant& value) { cursor_->assign(cursor_->find(index), value); }

const ClassInfo& Fields::classInfo() const {
    static const ClassInfo info = ClassBuilder<Fields>("Fields", "ADODB.Fields")
                                      .get<&Fields::count>("Count")
                                      .get<&Fields::item>("Item", {byVal("Index")})
                                      .let<&Fields::setItem>("Item", {byVal("Index"), byVal("Value")})
                                      .defaultMember("Item")
                                      .build();
    return info;
}

}  // namespace qv
