#pragma once

#include <memory>
#include <string>

#include "platform/automation/variant.h"
#include "platform/export.h"

namespace qv {

class RowCursor;

// One column of a recordset ("ADODB.Field"), made by the recordset when it
// opens. It reads the recordset's current row, so a Field kept across
// MoveNext shows the new row's value.
class QV_API Field final : public Object {
public:
    Field(std::shared_ptr<RowCursor> cursor, size_t index);
    ~Field() override;

    // The current row's value: a number, a text or Null (see
    // Recordset::value). Raises 3021 when no row is current, 3704 once the
    // recordset closed.
    Variant value() const;
    // Sets this column of the row being added (after AddNew). Raises 3251
    // when no row is being added.
    void setValue(const Variant& value);
    // The column name as the driver describes it (an alias as written; on
    // PostgreSQL unquoted names come back in lower case).
    const std::string& name() const;

    const ClassInfo& classInfo() const override;

private:
    std::shared_ptr<RowCursor> cursor_;
    size_t index_;
};

}  // namespace qv
