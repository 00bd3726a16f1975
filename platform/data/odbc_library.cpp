/*
 * Gives the data layer its ODBC functions without linking the driver manager at process start. One
 * macro list is expanded three times: into indexes, into names to resolve, and into global
 * functions that carry the ODBC names. A call to one of those functions goes to driverManager(),
 * which loads and resolves the library on first use, then through the entry at that function's
 * index to the real code. The three expansions agree because they share the list, so a function is
 * added or removed there and nowhere else.
 */
#include "platform/data/odbc_library.h"

#include <sql.h>
#include <sqlext.h>

#include "platform/data/data_errors.h"

// Every ODBC function the layer calls: return type, name, parameters, and
// the arguments that pass them on.
#define QV_ODBC_FUNCTIONS(X)                                                                                       \
    X(SQLAllocHandle, (SQLSMALLINT type, SQLHANDLE input, SQLHANDLE * output), (type, input, output))            \
    X(SQLBindParameter,                                                                                          \
      (SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT ioType, SQLSMALLINT cType, SQLSMALLINT sqlType,           \
       SQLULEN size, SQLSMALLINT digits, SQLPOINTER value, SQLLEN capacity, SQLLEN * length),                    \
      (stmt, number, ioType, cType, sqlType, size, digits, value, capacity, length))                             \
    X(SQLColAttribute,                                                                                           \
      (SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text, SQLSMALLINT capacity,            \
       SQLSMALLINT * length, SQLLEN * number),                                                                   \
      (stmt, column, field, text, capacity, length, number))                                                     \
    X(SQLDescribeCol,                                                                                            \
      (SQLHSTMT stmt, SQLUSMALLINT column, SQLCHAR * name, SQLSMALLINT capacity, SQLSMALLINT * length,          \
       SQLSMALLINT * type, SQLULEN * size, SQLSMALLINT * digits, SQLSMALLINT * nullable),                        \
      (stmt, column, name, capacity, length, type, size, digits, nullable))                                      \
    X(SQLDisconnect, (SQLHDBC dbc), (dbc))                                                                       \
    X(SQLDriverConnect,                                                                                          \
      (SQLHDBC dbc, SQLHWND window, SQLCHAR * in, SQLSMALLINT inLength, SQLCHAR * out, SQLSMALLINT outCapacity, \
       SQLSMALLINT * outLength, SQLUSMALLINT completion),                                                        \
      (dbc, window, in, inLength, out, outCapacity, outLength, completion))                                      \
    X(SQLEndTran, (SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completion), (type, handle, completion))      \
    X(SQLExecDirect, (SQLHSTMT stmt, SQLCHAR * text, SQLINTEGER length), (stmt, text, length))                   \
    X(SQLExecute, (SQLHSTMT stmt), (stmt))                                                                       \
    X(SQLFetch, (SQLHSTMT stmt), (stmt))                                                                         \
    X(SQLFreeHandle, (SQLSMALLINT type, SQLHANDLE handle), (type, handle))                                       \
    X(SQLGetData,                                                                                                \
      (SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT type, SQLPOINTER value, SQLLEN capacity,                 \
       SQLLEN * length),                                                                                         \
      (stmt, column, type, value, capacity, length))                                                             \
    X(SQLGetDiagRec,                                                                                             \
      (SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR * state, SQLINTEGER * native,            \
       SQLCHAR * text, SQLSMALLINT capacity, SQLSMALLINT * length),                                              \
      (type, handle, record, state, native, text, capacity, length))                                             \
    X(SQLGetInfo,                                                                                                \
      (SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT capacity, SQLSMALLINT * length),           \
      (dbc, type, value, capacity, length))                                                                      \
    X(SQLNumResultCols, (SQLHSTMT stmt, SQLSMALLINT * count), (stmt, count))                                     \
    X(SQLPrepare, (SQLHSTMT stmt, SQLCHAR * text, SQLINTEGER length), (stmt, text, length))                      \
    X(SQLSetConnectAttr, (SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length),              \
      (dbc, attribute, value, length))                                                                           \
    X(SQLSetEnvAttr, (SQLHENV env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length),                  \
      (env, attribute, value, length))

namespace qv::odbc {
namespace {

// Each enumerator is the function's position in the list, counted from 0: kSQLAllocHandle is 0,
// kSQLBindParameter 1 and kSQLFetch 9. The forwarders pass these numbers to entry(), so they must
// match the order of kNames.
enum Function : size_t {
// The k prefix keeps the enumerators from hiding the ODBC functions of the same names inside this
// namespace.
#define QV_ODBC_INDEX(name, params, args) k##name,
    QV_ODBC_FUNCTIONS(QV_ODBC_INDEX)
#undef QV_ODBC_INDEX
};

// The names in index order, spelled exactly as the library exports them, since they are looked up
// as text. The null after the last name ends the list; no count is passed with the array, and no
// enumerator refers to that entry.
constexpr const char* kNames[] = {
#define QV_ODBC_NAME(name, params, args) #name,
    QV_ODBC_FUNCTIONS(QV_ODBC_NAME)
#undef QV_ODBC_NAME
        nullptr};

// The process's driver manager, loaded by the first ODBC call. A failed
// load raises and is tried again by the next call.
const SharedLibrary& driverManager() {
    // Never destroyed: objects that outlive main (the installed services)
    // still call it while the process exits.
    static const SharedLibrary* library = new SharedLibrary(loadDriverManager(QV_ODBC_LIBRARY));
    // Initialization of the static is thread-safe, so concurrent first calls load the library
    // once. If the load throws, the static stays uninitialized, which is what lets the next call
    // try again.
    return *library;
}

}  // namespace

// Every call loads afresh and hands the result to the caller; only driverManager() keeps one for
// the process.
SharedLibrary loadDriverManager(const char* soname) {
    SharedLibrary library(soname, kNames);
    // The failure text is read while the library object still exists, before unwinding destroys
    // it. Throwing here also means driverManager() never stores a library whose entries are
    // incomplete.
    if (!library.ok()) throw data_errors::driverManagerMissing(soname, library.failure());
    return library;
}

}  // namespace qv::odbc

// The forwarders. They keep the names and types that sql.h declares, so the
// layer's code reads as plain ODBC; with the library's hidden visibility they
// bind only the layer's own calls and are never exported.
#define QV_ODBC_FORWARDER(name, params, args)                                                                      \
    extern "C" SQLRETURN SQL_API name params {                                                                   \
        return reinterpret_cast<decltype(&::name)>(qv::odbc::driverManager().entry(qv::odbc::k##name)) args;     \
    }
// Expanded at global scope because these must be the very functions sql.h declares; parameters
// that differ from its declaration do not compile. SQLFetch(stmt), for example, takes entry
// kSQLFetch, casts it to the type of ::SQLFetch and calls it with (stmt). The decltype is not
// evaluated, so it does not make the forwarder call itself. When the load fails, the caller gets a
// C++ exception from the ODBC call, not an SQLRETURN code.
QV_ODBC_FUNCTIONS(QV_ODBC_FORWARDER)
#undef QV_ODBC_FORWARDER
