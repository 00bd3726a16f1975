#pragma once

#include <string>

namespace qv::tree_command {

// The columns of the table that `convert --create` makes: the sample
// site's layout (site/data/menu.sql), which the database loader and saver
// read and write.
inline constexpr const char* kStandardColumns =
    "QVITEMID INTEGER PRIMARY KEY, QVLEVEL INTEGER, QVTEXT VARCHAR(200), QVHREF VARCHAR(200), "
    "QVTARGET VARCHAR(50), QVICON VARCHAR(50), QVSHORTCUT VARCHAR(50), QVDATE VARCHAR(50), "
    "QVLIKEAFOLDER VARCHAR(10), QVACL VARCHAR(200)";

// "CREATE TABLE table (the standard columns)".
std::string standardTableStatement(const std::string& table);

// The table of a query "SELECT * FROM TABLE" (any case, blanks and a
// final ";" allowed; the name a plain or schema-qualified identifier or a
// "quoted" one), or empty for any other query.
std::string tableOfQuery(const std::string& query);

// The database file of a SQLite connection string (its Database=, when
// its Driver= names SQLite), or empty for any other.
std::string sqliteDatabaseFile(const std::string& connectString);

}  // namespace qv::tree_command
