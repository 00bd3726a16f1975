/*
 * Computes store versions by feeding a file's bytes or a reader's rows into one Digest, and words
 * the conflict error for a version that differs. The rows are hashed in the order the reader
 * returns them, so the same rows in another order give another version.
 */
#include "core/tree/stored_version.h"

#include "core/core_errors.h"
#include "core/model/attribute.h"
#include "core/tree/database_reader.h"
#include "core/tree/digest.h"
#include "core/tree/item_record.h"
#include "core/tree/store_kind.h"
#include "core/tree/tree.h"
#include "platform/services.h"

namespace qv {
namespace {

// A value as the row held it: its kind and its text.
void addColumnValue(Digest& digest, const Variant& value) {
    digest.addValue(std::to_string(int(value.type())));
    // Null and empty values add their kind alone, which already tells them apart.
    if (!value.isNull() && !value.isEmpty()) digest.addValue(value.toText());
}

}  // namespace

std::string fileContentVersion(const std::string& path) {
    Digest digest;
    digest.add("file\n");
    const std::shared_ptr<FileSystem> files = currentFileSystem();
    // A missing file adds nothing after the prefix, which is also what an empty file gives.
    if (files->isRegularFile(path)) digest.add(files->readWhole(path));
    return digest.hex();
}

// Leaves the reader at the end of its rows; opening and closing it is the caller's part.
std::string databaseRowsVersion(DatabaseReader& reader) {
    Digest digest;
    digest.add("rows\n");
    ItemRecord record;
    while (!reader.eof()) {
        reader.readRow(record);
        const auto& columns = record.columns();
        // The count marks where a row begins: two rows of one column differ from one row of two.
        digest.addValue(std::to_string(columns.count()));
        // Columns are numbered from 1.
        for (size_t c = 1; c <= columns.count(); ++c) {
            digest.addValue(columns.keyAt(int64_t(c)));
            addColumnValue(digest, columns.at(int64_t(c)));
        }
        reader.moveNext();
    }
    return digest.hex();
}

Error versionConflict(const Tree& tree, const std::string& stored, std::string_view expected) {
    return core_errors::kSaveConflict.raised(
        tree.name(), "the store holds version " + stored + ", not " + std::string(expected) + "; nothing was saved");
}

std::string storedVersion(const Tree& tree) {
    const StoreKind* kind = storeKindFor(tree.dataSource());
    return kind ? kind->storedVersion(tree) : std::string();
}

}  // namespace qv
