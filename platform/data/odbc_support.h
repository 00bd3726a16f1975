#pragma once

// Internal to the data-access layer: the ODBC environment and the reading
// of diagnostic records. Not installed with the public headers.

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <string_view>
#include <vector>

namespace qv::odbc {

// The process's one ODBC environment (ODBC 3 behaviour), made on first use
// and kept for the life of the process so drivers stay loaded between
// connections.
SQLHENV environment();

inline bool succeeded(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

// The diagnostic records of `handle` as "[SQLSTATE] message", joined by
// "; ", with every secret masked. Never empty.
std::string diagnostics(SQLSMALLINT handleType, SQLHANDLE handle, const std::vector<std::string>& secrets);

}  // namespace qv::odbc
