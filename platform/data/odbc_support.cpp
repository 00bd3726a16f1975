/*
 * Supplies the shared ODBC environment handle and turns the diagnostic records of a failed handle
 * into one line of text. Callers must read the text before they free the handle, since the records
 * belong to it. Secrets are masked as the last step, over the joined text.
 */
#include "platform/data/odbc_support.h"

#include <stdexcept>

#include "platform/data/connect_string.h"

namespace qv::odbc {

SQLHENV environment() {
    // The lambda runs once; if the allocation throws, env stays uninitialized and the next call
    // tries again.
    static SQLHENV env = [] {
        SQLHENV h = SQL_NULL_HENV;
        if (!succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h)))
            throw std::runtime_error("cannot allocate the ODBC environment");
        // ODBC wants the version declared before a connection handle is allocated from the
        // environment.
        SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return h;
    }();
    return env;
}

std::string diagnostics(SQLSMALLINT handleType, SQLHANDLE handle, const std::vector<std::string>& secrets) {
    std::string text;
    std::vector<SQLCHAR> message(1024);
    // A driver may queue many records (one per failed row of a batch); the
    // first few say what went wrong.
    for (SQLSMALLINT record = 1; record <= 8; ++record) {
        SQLCHAR state[6] = {};
        SQLINTEGER nativeError = 0;
        SQLSMALLINT length = 0;
        SQLRETURN r = SQLGetDiagRec(handleType, handle, record, state, &nativeError, message.data(),
                                    static_cast<SQLSMALLINT>(message.size()), &length);
        // A 1500-byte message does not fit 1024 bytes, so the buffer grows to 1501, with room for
        // the terminator, and the same record is read again.
        if (r == SQL_SUCCESS_WITH_INFO && static_cast<size_t>(length) >= message.size()) {
            message.resize(static_cast<size_t>(length) + 1);
            r = SQLGetDiagRec(handleType, handle, record, state, &nativeError, message.data(),
                              static_cast<SQLSMALLINT>(message.size()), &length);
        }
        if (!succeeded(r)) break;
        if (!text.empty()) text += "; ";
        text += '[';
        text += reinterpret_cast<const char*>(state);
        text += "] ";
        // Messages may span lines (PostgreSQL adds a hint line); an error
        // description is one line.
        std::string_view part(reinterpret_cast<const char*>(message.data()),
                              std::min(static_cast<size_t>(length), message.size() - 1));
        bool blank = false;
        for (char c : part) {
            if (c == '\n' || c == '\r' || c == '\t') {
                blank = true;
                continue;
            }
            // A run of line breaks becomes one space, written only when another character follows:
            // "a\r\nb" gives "a b", and a trailing break adds nothing.
            if (blank && text.back() != ' ') text += ' ';
            blank = false;
            text += c;
        }
    }
    if (text.empty()) text = "[HY000] the driver reported a failure without a diagnostic record";
    return maskSecrets(text, secrets);
}

}  // namespace qv::odbc
