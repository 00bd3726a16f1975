/*
 * Turns the text a driver delivers for the current row into typed values, and holds the values
 * assigned to a row being added. A caller resolves a name or number to a position with find, then
 * passes it to value or assign, which index without a range check. The public flags choose the
 * path: open is tested first, then adding, which hides the current row, then current. Text that
 * fails its column's conversion is returned as text.
 */
#include "platform/data/row_cursor.h"

#include <charconv>
#include <limits>
#include <string_view>

#include "platform/automation/platform_errors.h"
#include "platform/data/data_errors.h"

namespace qv {
namespace {

// The whole text must be a number. "2147483647" gives I4 and "2147483648" R8; text beyond 64 bits
// fails here, and value() then tries parseReal.
bool parseInteger(std::string_view text, Variant& out) {
    int64_t v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return false;
    if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
        out = Variant(static_cast<int32_t>(v));
    else
        out = Variant(static_cast<double>(v));
    return true;
}

bool parseReal(std::string_view text, Variant& out) {
    double v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return false;
    out = Variant(v);
    return true;
}

bool parseDateTime(std::string_view text, Variant& out) {
    // Drivers write timestamps as "YYYY-MM-DD HH:MM:SS[.fraction]"; the
    // automation date keeps whole seconds.
    if (size_t dot = text.find('.'); dot != std::string_view::npos && text.find(':') != std::string_view::npos)
        text = text.substr(0, dot);
    Variant textValue(text);
    try {
        out = Variant(textValue.toDate());
        return true;
    } catch (const Error&) {
        return false;
    }
}

}  // namespace

void RowCursor::addColumn(Column column) {
    // Runs before push_back, while size() is still the new column's position.
    if (!byName_.find(column.name)) byName_.add(column.name, columns_.size());
    columns_.push_back(std::move(column));
}

size_t RowCursor::find(const Variant& index) const {
    Variant key = index.isObject() ? index.defaultValue() : index;
    if (key.isText()) {
        const size_t* position = byName_.find(key.text());
        if (!position) throw errors::columnNotFound(key.text(), source_);
        return *position;
    }
    // Only non-text keys get here, so the text "2" is looked up as a name and never as a position.
    int32_t n = key.toI4();
    if (n < 0 || static_cast<size_t>(n) >= columns_.size()) throw errors::columnNotFound(key.toText(), source_);
    return static_cast<size_t>(n);
}

Variant RowCursor::value(size_t i) const {
    if (!open) throw data_errors::closed(source_);
    if (adding) return pending[i];
    if (!current) throw data_errors::noCurrentRecord(source_);
    const Column& c = columns_[i];
    if (c.isNull) return Variant::null();
    std::string_view text(c.buffer.data(), c.length);
    Variant out;
    switch (c.kind) {
        case ValueKind::Integer:
            if (parseInteger(text, out) || parseReal(text, out)) return out;
            break;
        case ValueKind::Real:
            if (parseReal(text, out)) return out;
            break;
        case ValueKind::Bit:
            if (text == "1") return Variant(true);
            if (text == "0") return Variant(false);
            break;
        case ValueKind::DateTime:
            if (parseDateTime(text, out)) return out;
            break;
        case ValueKind::Text:
            break;
    }
    return Variant(text);
}

void RowCursor::assign(size_t i, const Variant& value) {
    if (!open) throw data_errors::closed(source_);
    if (!adding) throw data_errors::notUpdatable(source_, "no new row is being added (call AddNew first)");
    pending[i] = value.isObject() ? value.defaultValue() : value;
    // Marks the column even when the value is Empty, which pending alone could not tell from
    // unassigned. Both vectors need an element per column beforehand.
    assigned[i] = 1;
}

}  // namespace qv
