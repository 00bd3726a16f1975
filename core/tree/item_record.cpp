/*
 * Holds one row of item data by column, fills an Item from it, and writes items back as text
 * lines. A row's values live in two places: text slots set by setText, each marked by a bit in
 * present_, and the collection filled by addColumn, where columnPos_ records the place of a known
 * name. Lookups of a known column try the slot first and then the collection, so
 * fillItemFromRecord need not know where the row came from. parseTextRecord only adds pieces, so a
 * record used again must be cleared between lines.
 */
#include "core/tree/item_record.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/model/acl.h"
#include "core/model/item.h"
#include "core/model/link.h"
#include "core/tree/access_list_text.h"
#include "core/tree/item_line.h"
#include "core/tree/tree.h"

namespace qv {
namespace {

// Indexed by Column, so the order must match that enum. It is also the order of the pieces in a
// text line: writeItemLine writes them in this sequence and parseTextRecord numbers them from 0.
constexpr std::array<std::string_view, ItemRecord::kColumnCount> kNames = {
    "QVLEVEL", "QVTEXT", "QVHREF", "QVTARGET", "QVICON", "QVSHORTCUT", "QVDATE", "QVLIKEAFOLDER", "QVACL"};

}  // namespace

std::string_view ItemRecord::columnName(Column column) { return kNames[column]; }

ItemRecord::ItemRecord() = default;

int ItemRecord::columnOf(std::string_view name) {
    for (size_t i = 0; i < kColumnCount; ++i)
        if (equalsNoCase(name, kNames[i])) return static_cast<int>(i);
    return -1;
}

void ItemRecord::clear() {
    // The old slot texts stay in text_; with their bits cleared no lookup reads them.
    present_ = 0;
    // columnPos_ is set only after a value was added, so an empty collection means it is already
    // all zero.
    if (!columns_.empty()) {
        columns_.clear();
        columnPos_.fill(0);
    }
}

void ItemRecord::setText(Column column, std::string_view value) {
    text_[column] = value;
    present_ |= static_cast<uint16_t>(1u << column);
}

void ItemRecord::addColumn(std::string name, Variant value) {
    // Looked up before the name is moved away on the next line.
    int column = columnOf(name);
    columns_.add(std::move(name), std::move(value));
    // Positions count from 1, leaving 0 to mean absent: the first value added gets 1. When add
    // throws, the position stays as it was.
    if (column >= 0) columnPos_[column] = static_cast<int32_t>(columns_.count());
}

size_t ItemRecord::count() const { return static_cast<size_t>(__builtin_popcount(present_)) + columns_.count(); }

// The shift binds tighter than the mask, so column 2 tests the bit worth 4.
bool ItemRecord::has(Column column) const { return (present_ >> column & 1u) || columnPos_[column] != 0; }

bool ItemRecord::has(std::string_view name) const {
    int column = columnOf(name);
    if (column >= 0 && (present_ >> column & 1u)) return true;
    return columns_.find(name) != nullptr;
}

Variant ItemRecord::value(Column column) const {
    if (present_ >> column & 1u) return Variant(text_[column]);
    if (columnPos_[column] != 0) return columns_.at(columnPos_[column]);
    throw errors::missingKey(kNames[column]);
}

Variant ItemRecord::value(std::string_view name) const {
    int column = columnOf(name);
    if (column >= 0 && (present_ >> column & 1u)) return Variant(text_[column]);
    return columns_.get(name);
}

// A value that is not text is converted into scratch, and the returned view then holds only until
// scratch changes or goes away.
std::string_view ItemRecord::text(Column column, std::string& scratch) const {
    if (present_ >> column & 1u) return text_[column];
    if (columnPos_[column] == 0) throw errors::missingKey(kNames[column]);
    const Variant& v = columns_.at(columnPos_[column]);
    if (v.isText()) return v.text();
    scratch = v.toText();
    return scratch;
}

// An absent column, a Null and a failed conversion all give false and leave `out` untouched, so
// callers can preset a default.
bool ItemRecord::tryText(Column column, std::string_view& out, std::string& scratch) const {
    if (present_ >> column & 1u) {
        out = text_[column];
        return true;
    }
    if (columnPos_[column] == 0) return false;
    const Variant& v = columns_.at(columnPos_[column]);
    if (v.isText()) {
        out = v.text();
        return true;
    }
    if (v.isNull()) return false;
    try {
        scratch = v.toText();
    } catch (const Error&) {
        return false;
    }
    out = scratch;
    return true;
}

namespace {

// Plain decimal digits that fit a 32-bit integer read the same by any
// conversion: read them directly. Anything else (spaces, signs, fractions,
// exponents, hex, long texts) takes the automation conversion.
bool readPlainDigits(std::string_view text, int32_t& out) {
    // Nine digits reach at most 999999999, below the 32-bit limit of 2147483647, so the sum below
    // cannot overflow; ten digits could.
    if (text.empty() || text.size() > 9) return false;
    int32_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    out = n;
    return true;
}

}  // namespace

int32_t ItemRecord::toI4(Column column) const {
    if (present_ >> column & 1u) {
        int32_t n = 0;
        if (readPlainDigits(text_[column], n)) return n;
        return Variant(text_[column]).toI4();
    }
    if (columnPos_[column] == 0) throw errors::missingKey(kNames[column]);
    return columns_.at(columnPos_[column]).toI4();
}

#if defined(__SSE2__)
namespace {

// The common case of parseTextRecord: a one-byte separator. Sixteen bytes
// are compared at a time and each separator found cuts a piece, so a line
// costs a few vector steps instead of a search call per piece.
void parseWithOneByteSeparator(ItemRecord& record, std::string_view line, char separator) {
    const char* const begin = line.data();
    const size_t size = line.size();
    const __m128i wanted = _mm_set1_epi8(separator);
    size_t piece = 0;   // where the current piece starts
    size_t column = 0;  // the column it goes to
    // Stores the text from the last cut up to `at`. True means all columns are filled, which ends
    // the parse and ignores the rest of the line.
    auto cut = [&](size_t at) {
        record.setText(static_cast<ItemRecord::Column>(column), std::string_view(begin + piece, at - piece));
        piece = at + 1;
        return ++column == ItemRecord::kColumnCount;
    };
    size_t at = 0;
    // Loads only whole blocks inside the line: for 40 bytes, two blocks, with bytes 32 to 39 left
    // to the loop below.
    for (; at + 16 <= size; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + at));
        unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
        // Bit n stands for byte n of the block. Separators at bytes 3 and 7 give 0x88: the lowest
        // bit yields 3, clearing it leaves 0x80, which yields 7. Cuts therefore run left to right,
        // as `piece` requires.
        while (hits) {
            if (cut(at + static_cast<size_t>(__builtin_ctz(hits)))) return;
            hits &= hits - 1;
        }
    }
    for (; at < size; ++at)
        if (begin[at] == separator && cut(at)) return;
    // The last piece; dropped when empty.
    if (piece < size)
        record.setText(static_cast<ItemRecord::Column>(column), std::string_view(begin + piece, size - piece));
}

}  // namespace
#endif

// With separator "|", the line "2||x|" sets level "2", an empty but present text and href "x"; the
// empty end after the last separator sets nothing, so target stays absent.
void parseTextRecord(ItemRecord& record, std::string_view line, std::string_view separator) {
    if (separator.empty()) {  // no separator can occur: the line is one piece
        if (!line.empty()) record.setText(ItemRecord::kLevel, line);
        return;
    }
#if defined(__SSE2__)
    if (separator.size() == 1) {
        parseWithOneByteSeparator(record, line, separator[0]);
        return;
    }
#endif
    size_t pos = 0;
    for (size_t column = 0; column < ItemRecord::kColumnCount; ++column) {
        size_t hit = separator.size() == 1 ? line.find(separator[0], pos) : line.find(separator, pos);
        if (hit == std::string_view::npos) {
            // The last piece; dropped when empty.
            if (pos < line.size()) record.setText(static_cast<ItemRecord::Column>(column), line.substr(pos));
            return;
        }
        record.setText(static_cast<ItemRecord::Column>(column), line.substr(pos, hit - pos));
        pos = hit + separator.size();
    }
}

void fillItemFromRecord(const Tree& tree, Item& item, int32_t position, const ItemRecord& record,
                        ObjectArena& arena, std::string& value) {
    using R = ItemRecord;
    std::string scratch;
    std::string_view v;
    item.setId(position);
    // Assigned even when the column is absent, and only the exact text "YES" counts.
    item.setLikeAFolder(record.tryText(R::kLikeAFolder, v, scratch) && v == "YES");
    // `value` is the caller's buffer, reused to spare an allocation per text. `v` may point into
    // scratch, so it is used up before the next tryText.
    if (record.tryText(R::kDate, v, scratch)) item.setItemDate(value.assign(v));
    if (record.tryText(R::kShortCut, v, scratch)) item.setShortCut(value.assign(v));
    if (record.has(R::kLevel)) {
        // A level that cannot be converted leaves the item's level as it was and the remaining
        // fields are still filled.
        try {
            item.setLevel(record.toI4(R::kLevel));
        } catch (const Error&) {
        }
    }
    // The link's four texts, each empty where the record has none; a value
    // converted to text needs its own scratch while all four are in use.
    std::string converted[4];
    std::string_view texts[4];
    const R::Column columns[4] = {R::kText, R::kHref, R::kTarget, R::kIcon};
    // The result can be ignored because a false return leaves that view empty.
    for (size_t i = 0; i < 4; ++i) record.tryText(columns[i], texts[i], converted[i]);
    // The link is replaced even when all four texts are missing, unlike the date and shortcut,
    // which keep their old values.
    item.setLink(Link::make(arena, texts[0], texts[1], texts[2], texts[3]));

    // With no access list text, no ACL is made and the item's own stays as it is.
    if (!record.tryText(R::kAcl, v, scratch) || v.empty()) return;
    Ref<ACL> acl = arena.make<ACL>();
    addAccessListEntries(*acl, v, tree.textSeparator(), tree.domain());
    item.setAcl(acl);
}

// Throws for a null item before writing anything, but an access list that was touched and is null
// throws after the earlier fields are already in `out`.
void appendItemLine(std::string& out, const Item* item, std::string_view separator) {
    writeItemLine(out, item, separator);
}

std::string formatItemLine(const Item* item, std::string_view separator) {
    std::string out;
    appendItemLine(out, item, separator);
    return out;
}

// Returns false with `out` unchanged when the back link's text is blank. Otherwise the line begins
// with -1 where an item line has its level.
bool appendBackLinkLine(std::string& out, const Item* root, std::string_view separator) {
    return writeBackLinkLine(out, root, separator);
}

// Takes the three texts that a back link line carries; a missing one leaves the link's value, and
// the icon is not touched.
void copyBackLinkFields(const ItemRecord& record, Link& link) {
    std::string scratch;
    std::string_view v;
    if (record.tryText(ItemRecord::kText, v, scratch)) link.setText(std::string(v));
    if (record.tryText(ItemRecord::kHref, v, scratch)) link.setHref(std::string(v));
    if (record.tryText(ItemRecord::kTarget, v, scratch)) link.setTarget(std::string(v));
}

}  // namespace qv
