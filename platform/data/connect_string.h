#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"

namespace qv {

// Secrets of ODBC connection strings. A connection string is handed to the
// driver unchanged; anything that shows one (an error, a log line, a debug
// page) shows it through maskConnectString so the password never appears.

// `text` with the value of every PWD= or Password= attribute (any case,
// blanks around the key allowed, a {braced} value taken whole) replaced by
// "****". Works on connection strings and on free text that quotes one:
// an unbraced value runs to the next ";" or the end.
QV_API std::string maskConnectString(std::string_view text);

// The password values of a connection string (braces removed, "}}" read as
// "}"), so that a driver message echoing one can be masked too.
QV_API std::vector<std::string> connectStringSecrets(std::string_view connectString);

// `text` with every occurrence of each non-empty secret replaced by "****",
// then passed through maskConnectString.
QV_API std::string maskSecrets(std::string_view text, const std::vector<std::string>& secrets);

// The value of the attribute `key` (any case, blanks around key and value
// trimmed, a {braced} value taken whole with "}}" read as "}"), or nothing
// when the connection string lacks it. The last one counts.
QV_API std::optional<std::string> connectStringValue(std::string_view connectString, std::string_view key);

// Where a failed connection looked for its database, for the message:
// "; the database is DATABASE" (with the folder a relative path resolved
// against), or empty when the string names none (Database=, DBQ=).
QV_API std::string describeDatabase(std::string_view connectString);

}  // namespace qv
