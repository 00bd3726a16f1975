#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// The canonical names of stores (see StoreKind::identity).

// "file:" and the file's real path (FileSystem::canonicalPath).
std::string fileStoreIdentity(const std::string& path);

// "odbc:" and what names the data a database tree reads, from its
// connection string and query without connecting: the driver (lower case),
// a DSN, the server and port, and the database (for SQLite the real path of
// the database file), then the table that the query selects from (bare
// names in lower case), or the query itself where it names no single table.
// Credentials and options of the connection string leave it unchanged.
std::string databaseStoreIdentity(std::string_view connectString, std::string_view selectString);

// A 64-bit number of an identity, for locks that a database keys by number.
int64_t identityNumber(std::string_view identity);

}  // namespace qv
