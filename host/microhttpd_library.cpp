#include "host/microhttpd_library.h"

#include <microhttpd.h>

#include <cstdarg>
#include <stdexcept>
#include <string>

// Every libmicrohttpd function the server calls, but the two that take
// variable arguments (below): return type, name, parameters, and the
// arguments that pass them on.
#define QV_MHD_FUNCTIONS(X)                                                                                        \
    X(MHD_Result, MHD_add_response_header, (MHD_Response * response, const char* name, const char* value),     \
      (response, name, value))                                                                                   \
    X(MHD_Response*, MHD_create_response_from_buffer, (size_t size, void* buffer, MHD_ResponseMemoryMode mode),   \
      (size, buffer, mode))                                                                                      \
    X(MHD_Response*, MHD_create_response_from_buffer_with_free_callback_cls,                                      \
      (size_t size, void* buffer, MHD_ContentReaderFreeCallback release, void* context),                       \
      (size, buffer, release, context))                                                                          \
    X(MHD_Response*, MHD_create_response_from_fd64, (uint64_t size, int fd), (size, fd))                         \
    X(void, MHD_destroy_response, (MHD_Response * response), (response))                                         \
    X(int, MHD_get_connection_values,                                                                            \
      (MHD_Connection * connection, MHD_ValueKind kind, MHD_KeyValueIterator iterator, void* context),         \
      (connection, kind, iterator, context))                                                                     \
    X(const char*, MHD_lookup_connection_value, (MHD_Connection * connection, MHD_ValueKind kind, const char* key), \
      (connection, kind, key))                                                                                   \
    X(MHD_Result, MHD_queue_response, (MHD_Connection * connection, unsigned int status, MHD_Response* response), \
      (connection, status, response))                                                                            \
    X(MHD_socket, MHD_quiesce_daemon, (MHD_Daemon * daemon), (daemon))                                           \
    X(void, MHD_resume_connection, (MHD_Connection * connection), (connection))                                  \
    X(void, MHD_stop_daemon, (MHD_Daemon * daemon), (daemon))                                                    \
    X(void, MHD_suspend_connection, (MHD_Connection * connection), (connection))

namespace qv::microhttpd_library {
namespace {

// Indexes into kNames, whose order must match: the macro list comes first, then the two extra
// entries. MHD_add_response_header is 0 in both, and after the list's 12 functions
// MHD_get_connection_info is 12 and MHD_start_daemon_va 13. An entry added by hand to one must go
// to the same place in the other, or calls reach the wrong function.
enum Function : size_t {
#define QV_MHD_INDEX(result, name, params, args) k_##name,
    QV_MHD_FUNCTIONS(QV_MHD_INDEX)
#undef QV_MHD_INDEX
    k_MHD_get_connection_info,
    k_MHD_start_daemon_va,
};

constexpr const char* kNames[] = {
#define QV_MHD_NAME(result, name, params, args) #name,
    QV_MHD_FUNCTIONS(QV_MHD_NAME)
#undef QV_MHD_NAME
        "MHD_get_connection_info",
    "MHD_start_daemon_va",
    nullptr};

// The process's HTTP library, loaded by the server's first call. A failed
// load raises and is tried again by the next call.
const SharedLibrary& library() {
    // Never destroyed, like the other libraries loaded on first use.
    static const SharedLibrary* loaded = new SharedLibrary(load(QV_MHD_LIBRARY));
    return *loaded;
}

// F must be the exact type of the function at index f, since the cast is unchecked. The forwarders
// take it from the header's own declaration with decltype.
template <typename F>
F entry(Function f) {
    return reinterpret_cast<F>(library().entry(f));
}

}  // namespace

// Checks the result before handing it out, so a caller gets either a usable library or an
// exception that carries the reason.
SharedLibrary load(const char* soname) {
    SharedLibrary loaded(soname, kNames);
    if (!loaded.ok())
        throw std::runtime_error("The HTTP library '" + std::string(soname) +
                                 "' cannot be loaded: " + loaded.failure() + ".");
    return loaded;
}

}  // namespace qv::microhttpd_library

// The forwarders, with the names and types that microhttpd.h declares.
#define QV_MHD_FORWARDER(result, name, params, args)                                                               \
    extern "C" result name params {                                                                              \
        return qv::microhttpd_library::entry<decltype(&::name)>(qv::microhttpd_library::k_##name) args;          \
    }
// For MHD_stop_daemon this gives a function whose body is entry<...>(k_MHD_stop_daemon)(daemon).
// The parentheses around params and args in the list keep their commas within one macro argument.
QV_MHD_FUNCTIONS(QV_MHD_FORWARDER)
#undef QV_MHD_FORWARDER

// The daemon's options come as variable arguments; the library's own va_list
// form takes them on.
extern "C" MHD_Daemon* MHD_start_daemon(unsigned int flags, uint16_t port, MHD_AcceptPolicyCallback accept,
                                        void* acceptContext, MHD_AccessHandlerCallback handler, void* handlerContext,
                                        ...) {
    // Resolved before va_start, so a failed load throws while no va_list is open.
    auto start = qv::microhttpd_library::entry<decltype(&::MHD_start_daemon_va)>(
        qv::microhttpd_library::k_MHD_start_daemon_va);
    va_list options;
    // Starts after handlerContext, the last named parameter; the options are handed on unread, so
    // their list must end the way the library expects.
    va_start(options, handlerContext);
    MHD_Daemon* daemon = start(flags, port, accept, acceptContext, handler, handlerContext, options);
    va_end(options);
    return daemon;
}

// No information kind the server asks for takes an argument after the kind,
// so none is passed on.
extern "C" const MHD_ConnectionInfo* MHD_get_connection_info(MHD_Connection* connection, MHD_ConnectionInfoType kind,
                                                             ...) {
    using Info = const MHD_ConnectionInfo* (*)(MHD_Connection*, MHD_ConnectionInfoType, ...);
    // Info keeps the trailing ellipsis because a variadic function must be called through a
    // variadic type, even when no extra argument is passed.
    return qv::microhttpd_library::entry<Info>(qv::microhttpd_library::k_MHD_get_connection_info)(connection, kind);
}
