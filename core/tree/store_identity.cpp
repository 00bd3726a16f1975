/*
 * Builds the texts and numbers by which trees that read the same store recognise each other. A
 * database identity is put together from the connection string and the parsed query alone, without
 * opening a connection, and identityNumber hashes such a text down to 64 bits.
 */
#include "core/tree/store_identity.h"

#include <cstring>

#include "core/tree/digest.h"
#include "platform/automation/text_case.h"
#include "platform/data/connect_string.h"
#include "platform/data/select_relation.h"
#include "platform/services.h"

namespace qv {
namespace {

std::string valueOf(std::string_view connectString, std::string_view key) {
    return connectStringValue(connectString, key).value_or("");
}

// The first of several keys that a driver accepts for one attribute.
std::string firstValue(std::string_view connectString, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        std::string value = valueOf(connectString, key);
        if (!value.empty()) return value;
    }
    return std::string();
}

}  // namespace

std::string fileStoreIdentity(const std::string& path) { return "file:" + currentFileSystem()->canonicalPath(path); }

// Attributes that are absent still add an empty part, so each value keeps its place in the
// identity.
std::string databaseStoreIdentity(std::string_view connectString, std::string_view selectString) {
    const std::string driver = toLowerAscii(valueOf(connectString, "Driver"));
    std::string database = firstValue(connectString, {"Database", "Dbq", "DBName"});
    // For SQLite the database is a file, so two spellings of its path must end as one; other
    // drivers' names stay as given.
    if (driver.find("sqlite") != std::string::npos && !database.empty())
        database = currentFileSystem()->canonicalPath(database);
    std::string identity = "odbc:";
    auto part = [&identity](std::string_view value) {
        // The length in front keeps neighbouring parts apart: "ab" becomes "2:ab" and an empty
        // value "0:".
        identity += std::to_string(value.size());
        identity += ':';
        identity += value;
    };
    part(driver);
    part(toLowerAscii(valueOf(connectString, "DSN")));
    part(toLowerAscii(firstValue(connectString, {"Server", "Servername", "Host"})));
    part(firstValue(connectString, {"Port"}));
    part(database);
    const std::vector<SqlNamePart> relation = selectedRelation(selectString);
    if (relation.empty()) {
        part(selectString);
    } else {
        std::string table;
        for (const SqlNamePart& name : relation) {
            if (!table.empty()) table += '.';
            // Only unquoted names lose their case: Public."Items" gives public.Items.
            table += name.quoted ? name.text : toLowerAscii(name.text);
        }
        part(table);
    }
    return identity;
}

int64_t identityNumber(std::string_view identity) {
    Digest digest;
    digest.add(identity);
    const std::string hex = digest.hex();
    uint64_t n = 0;
    for (size_t i = 0; i < 16; ++i) {
        const char c = hex[i];
        // Each hex digit shifts in four bits: "1f" gives 1, then 1 * 16 + 15 = 31.
        n = (n << 4) | uint64_t(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    int64_t out;
    // Copies the bits unchanged, so sixteen f digits give -1.
    std::memcpy(&out, &n, sizeof out);
    return out;
}

}  // namespace qv
