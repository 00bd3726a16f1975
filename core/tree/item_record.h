#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/automation/keyed_collection.h"
#include "platform/automation/object_arena.h"
#include "platform/automation/variant.h"

namespace qv {

class Item;
class Link;
class Tree;

// The nine named values by which every store describes an item. A record
// cut from a text line holds its values as views into that line (no copy
// per value: the caller keeps the line alive while it uses the record); a
// record read from a database row holds every column of the row, under the
// column's name, as the database delivered it. Names compare without regard
// to case. One record is cleared and reused for every line of a file.
class ItemRecord {
public:
    enum Column : uint8_t { kLevel, kText, kHref, kTarget, kIcon, kShortCut, kDate, kLikeAFolder, kAcl };
    static constexpr size_t kColumnCount = 9;

    // "QVLEVEL", "QVTEXT", ... in line order.
    static std::string_view columnName(Column column);

    ItemRecord();

    // Forgets every value; keeps the memory for the next line or row.
    void clear();

    // Files a text value under one of the nine columns. `value` must stay
    // valid while the record is used.
    void setText(Column column, std::string_view value);
    // Files a database column under its own name (any name, not only the
    // nine); raises 457 when the record already has that name.
    void addColumn(std::string name, Variant value);
    // Replaces the value of the database column at 1-based `position`,
    // keeping its name: a reader of row after row of one result files the
    // names once and then only the values. Raises 9 for a bad position.
    void replaceColumnValue(size_t position, Variant value) { columns_.at(int64_t(position)) = std::move(value); }
    // Moves the value of the database column at 1-based `position` out of
    // the record (it reads as a moved-from value until replaced): for a
    // reader that is done with the row. Raises 9 for a bad position.
    Variant takeColumnValue(size_t position) { return std::move(columns_.at(int64_t(position))); }

    // Number of names in the record.
    size_t count() const;
    bool has(Column column) const;
    bool has(std::string_view name) const;
    // The value under a name; raises 5 when the name is missing.
    Variant value(Column column) const;
    Variant value(std::string_view name) const;

    // The value as text (text values as they are, others by the automation
    // conversion). Raises 5 when missing, 94 when null, 13 when it has no
    // text form. The view lives as long as the record's value or `scratch`.
    std::string_view text(Column column, std::string& scratch) const;
    // Like text(), false instead of raising; `out` is left as it was.
    bool tryText(Column column, std::string_view& out, std::string& scratch) const;
    // The value as a 32-bit integer by the automation conversion; raises
    // like text(), and 6 for a number out of range.
    int32_t toI4(Column column) const;

    // All columns of a database row, in column order (empty for a record
    // cut from a text line).
    const KeyedCollection<Variant>& columns() const { return columns_; }

private:
    static int columnOf(std::string_view name);

    std::array<std::string_view, kColumnCount> text_{};
    uint16_t present_ = 0;  // bit per column filed with setText()
    KeyedCollection<Variant> columns_;
    std::array<int32_t, kColumnCount> columnPos_{};  // 1-based position in columns_, 0: none
};

// Cuts `line` at every occurrence of the whole `separator`, scanning from
// the left, and files the pieces under the nine columns in order; a last
// piece that is empty is dropped, pieces after the ninth are ignored.
// Adds to `record` (which the caller has cleared). Never fails, and scans
// no further than the ninth separator however long the line.
void parseTextRecord(ItemRecord& record, std::string_view line, std::string_view separator);

// Sets `item` from `record`, step by step: ID = `position`, LikeAFolder,
// ItemDate, ShortCut, Level, a new Link with the record's texts, then one
// ACE per trustee name in QVACL (with the tree's Domain). A step whose value
// is missing, null or not convertible leaves its member as it was (a link
// text then reads empty, LikeAFolder false). Never fails. The link is made
// in `arena` and values pass through `buffer`: a reader that fills item
// after item keeps one arena and one buffer for all of them, so no value
// costs an allocation of its own.
void fillItemFromRecord(const Tree& tree, Item& item, int32_t position, const ItemRecord& record,
                        ObjectArena& arena, std::string& buffer);

// Appends the text line of `item` (no line break): Level, the link's Text,
// Href, Target and Icon, ShortCut, ItemDate, "YES" or nothing, and each
// trustee followed by ",", every value followed by `separator`. Raises 91
// when a page replaced the item's Link or ACL by an empty reference (then
// `out` may hold part of the line).
void appendItemLine(std::string& out, const Item* item, std::string_view separator);
std::string formatItemLine(const Item* item, std::string_view separator);

// The back-link line of a root whose BackLink text holds more than spaces:
// "-1", the back link's Text, Href and Target, each followed by `separator`.
// Appends nothing (and returns false) otherwise. Raises 91 when the root or
// its BackLink is an empty reference.
bool appendBackLinkLine(std::string& out, const Item* root, std::string_view separator);

// Copies the back-link values of a record (text, href, target) into
// `link`, each only where the record has it.
void copyBackLinkFields(const ItemRecord& record, Link& link);

// True when `text` holds a character other than a space.
inline bool hasNonSpace(std::string_view text) { return text.find_first_not_of(' ') != std::string_view::npos; }

}  // namespace qv
