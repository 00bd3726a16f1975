#pragma once

// Internal to the data-access layer: the columns and the current row of an
// open recordset, shared by the recordset and its Fields and Field objects
// (which may outlive it), so none of them needs a reference back to the
// recordset and no reference cycle forms.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/automation/keyed_collection.h"
#include "platform/automation/variant.h"

namespace qv {

// How a column's text, as the driver delivers it, becomes a value.
enum class ValueKind : uint8_t { Text, Integer, Real, Bit, DateTime };

struct Column {
    std::string name;  // as the driver describes the result column
    short sqlType = 0;
    unsigned long size = 0;
    short digits = 0;
    ValueKind kind = ValueKind::Text;
    // The current row's value as text, in a buffer reused from row to row.
    std::vector<char> buffer;
    size_t length = 0;
    bool isNull = true;
};

class RowCursor {
public:
    // `source` names the class in errors ("ADODB.Recordset").
    explicit RowCursor(std::string source) : source_(std::move(source)) {}

    // Appends a described column; of two columns with the same name the
    // first is found by name, both by position.
    void addColumn(Column column);

    size_t count() const { return columns_.size(); }
    Column& column(size_t i) { return columns_[i]; }
    const Column& column(size_t i) const { return columns_[i]; }

    // The position of a column: a number counts from 0, a text is a name
    // compared without regard to case. Raises 3265 when there is none.
    size_t find(const Variant& index) const;

    // The current row's value of column `i`: Integer columns give I4 (R8
    // beyond 32 bits), Real R8, Bit Bool, DateTime Date, everything else
    // text; a value the column's type does not fit comes back as its text;
    // SQL null is Null. While a new row is being added, the value assigned
    // to it (Empty before any). Raises 3021 without a current row, 3704
    // once the recordset closed.
    Variant value(size_t i) const;

    // Assigns a column of the row being added. Raises 3251 when no row is
    // being added and 3704 once the recordset closed.
    void assign(size_t i, const Variant& value);

    // Row state, kept by the recordset.
    bool open = true;
    bool current = false;
    bool adding = false;
    std::vector<Variant> pending;
    std::vector<uint8_t> assigned;

    const std::string& source() const { return source_; }

private:
    std::string source_;
    std::vector<Column> columns_;
    KeyedCollection<size_t> byName_;
};

}  // namespace qv
