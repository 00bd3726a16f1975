#pragma once

#include <memory>
#include <vector>

#include "platform/automation/variant.h"
#include "platform/data/field.h"
#include "platform/export.h"

namespace qv {

class RowCursor;

// The columns of an open recordset ("ADODB.Fields"), in result order. The
// Field objects are made once per Open and handed out again on every
// lookup, so walking the columns of each row allocates nothing.
class QV_API Fields final : public Object {
public:
    explicit Fields(std::shared_ptr<RowCursor> cursor);
    ~Fields() override;

    int32_t count() const;
    // The column at a 0-based position, or under a name compared without
    // regard to case. Raises 3265 for a position or name the recordset lacks.
    Ref<Field> item(const Variant& index) const;
    // Sets the named (or numbered) column of the row being added.
    void setItem(const Variant& index, const Variant& value);

    const ClassInfo& classInfo() const override;

private:
    std::shared_ptr<RowCursor> cursor_;
    std::vector<Ref<Field>> fields_;
};

}  // namespace qv
