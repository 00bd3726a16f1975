#include "core/tree/libpq_library.h"

#include <libpq-fe.h>

#include "platform/shared_library.h"

// Every client function the notices call: return type, name, parameters,
// and the arguments that pass them on.
#define QV_LIBPQ_FUNCTIONS(X)                                                                                     \
    X(PGconn*, PQconnectdbParams, (const char* const* keywords, const char* const* values, int expandDbname),    \
      (keywords, values, expandDbname))                                                                         \
    X(ConnStatusType, PQstatus, (const PGconn* conn), (conn))                                                   \
    X(void, PQfinish, (PGconn * conn), (conn))                                                                  \
    X(PGresult*, PQexec, (PGconn * conn, const char* query), (conn, query))                                     \
    X(ExecStatusType, PQresultStatus, (const PGresult* res), (res))                                             \
    X(void, PQclear, (PGresult * res), (res))                                                                   \
    X(int, PQsetnonblocking, (PGconn * conn, int arg), (conn, arg))                                             \
    X(int, PQconsumeInput, (PGconn * conn), (conn))                                                             \
    X(PGnotify*, PQnotifies, (PGconn * conn), (conn))                                                           \
    X(void, PQfreemem, (void* ptr), (ptr))

namespace qv::libpq_library {
namespace {

enum Function : size_t {
#define QV_LIBPQ_INDEX(result, name, params, args) k_##name,
    QV_LIBPQ_FUNCTIONS(QV_LIBPQ_INDEX)
#undef QV_LIBPQ_INDEX
};

constexpr const char* kNames[] = {
#define QV_LIBPQ_NAME(result, name, params, args) #name,
    QV_LIBPQ_FUNCTIONS(QV_LIBPQ_NAME)
#undef QV_LIBPQ_NAME
        nullptr};

}  // namespace

const SharedLibrary& client();

const SharedLibrary& client() {
    // Never destroyed: listeners may still close their connections while
    // the process exits.
    static const SharedLibrary* library = new SharedLibrary(QV_LIBPQ_LIBRARY, kNames);
    return *library;
}

bool available() { return client().ok(); }

}  // namespace qv::libpq_library

// The forwarders keep the names and types that libpq-fe.h declares; with
// the library's hidden visibility they bind only the notices' own calls,
// never those of a database driver in the same process.
#define QV_LIBPQ_FORWARDER(result, name, params, args)                                                           \
    extern "C" result name params {                                                                            \
        return reinterpret_cast<decltype(&::name)>(qv::libpq_library::client().entry(qv::libpq_library::k_##name)) \
            args;                                                                                              \
    }
QV_LIBPQ_FUNCTIONS(QV_LIBPQ_FORWARDER)
#undef QV_LIBPQ_FORWARDER
