/*
 * Computes a digest of what a tree's store holds at the time of the call, so that two calls can be
 * compared to notice a change. Text and editor files are hashed as raw bytes, while a database is
 * queried again and hashed value by value. The leading "file" or "rows" keeps the two kinds apart.
 */
#include "core/guard/stored_version.h"

#include "core/guard/digest.h"
#include "core/model/attribute.h"
#include "core/model/attributes.h"
#include "core/model/item.h"
#include "core/model/items.h"
#include "core/model/link.h"
#include "core/tree/tree.h"
#include "platform/file/file_system.h"

namespace qv {
namespace {

// A path that is no regular file gives the digest of the prefix alone, as an empty file does.
std::string fileVersion(const std::string& path) {
    Digest digest;
    digest.add("file\n");
    if (files::isRegularFile(path)) digest.add(files::readWholeFile(path));
    return digest.hex();
}

// A value as the row held it: its kind (so that the number 1 and the text
// "1", or null and the empty text, differ) and its text.
void addColumnValue(Digest& digest, const Variant& value) {
    digest.addValue(std::to_string(int(value.type())));
    // An empty text adds "0:" after its kind, null adds nothing more.
    if (!value.isNull() && !value.isEmpty()) digest.addValue(value.toText());
}

// Loads into a new Tree with the same settings, so the result reflects the stored rows and not the
// items the caller's tree holds.
std::string databaseVersion(const Tree& settings) {
    Ref<Tree> tree = make<Tree>();
    tree->setName(settings.name());
    tree->setDomain(settings.domain());
    tree->setDataSource(settings.dataSource());
    tree->setConnectString(settings.connectString());
    tree->setSqlSelectString(settings.sqlSelectString());
    Variant from = Variant::omitted(), maxLevel = Variant::omitted();
    tree->loadItems(from, maxLevel);

    Digest digest;
    digest.add("rows\n");
    if (Ref<Item> root = tree->rootItem()) {
        const Link& back = *root->backLink();
        digest.addValue(back.text());
        digest.addValue(back.href());
        digest.addValue(back.target());
    }
    const Items& items = *tree->items();
    const size_t count = size_t(items.count());
    for (size_t i = 1; i <= count; ++i) {
        const auto& columns = items.at(i)->attributes()->entries();
        // The column count marks where a row ends: two rows of one column differ from one row of
        // two.
        digest.addValue(std::to_string(columns.count()));
        for (size_t c = 1; c <= columns.count(); ++c) {
            const Attribute& column = *columns.at(int64_t(c));
            digest.addValue(column.name());
            addColumnValue(digest, column.value());
        }
    }
    return digest.hex();
}

}  // namespace

std::string storedVersion(const Tree& tree) {
    const std::string& source = tree.dataSource();
    if (source.empty() || source == "TEXT" || source == "QVE") return fileVersion(tree.physicalPath());
    if (source == "ODBC") return databaseVersion(tree);
    // An unknown data source has no version, shown by an empty string.
    return std::string();
}

}  // namespace qv
