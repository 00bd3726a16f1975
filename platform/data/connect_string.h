#pragma once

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

}  // namespace qv
