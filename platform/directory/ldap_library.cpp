#include "platform/directory/ldap_library.h"

#include <ldap.h>

#include "platform/directory/directory_errors.h"

// Every client function the directory calls: return type, name, parameters,
// and the arguments that pass them on. ber_free lives in liblber, which the
// client library links and dlsym finds through it.
#define QV_LDAP_FUNCTIONS(X)                                                                                       \
    X(void, ber_free, (BerElement * ber, int freeBuffer), (ber, freeBuffer))                                     \
    X(int, ldap_destroy, (LDAP * ld), (ld))                                                                      \
    X(int, ldap_dn2str, (LDAPDN dn, char** text, unsigned flags), (dn, text, flags))                             \
    X(int, ldap_dn_normalize, (const char* in, unsigned inFlags, char** out, unsigned outFlags),                \
      (in, inFlags, out, outFlags))                                                                              \
    X(void, ldap_dnfree, (LDAPDN dn), (dn))                                                                      \
    X(char*, ldap_err2string, (int code), (code))                                                                \
    X(char*, ldap_first_attribute, (LDAP * ld, LDAPMessage * entry, BerElement * *ber), (ld, entry, ber))        \
    X(LDAPMessage*, ldap_first_entry, (LDAP * ld, LDAPMessage * chain), (ld, chain))                             \
    X(void, ldap_free_urldesc, (LDAPURLDesc * url), (url))                                                       \
    X(char*, ldap_get_dn, (LDAP * ld, LDAPMessage * entry), (ld, entry))                                         \
    X(struct berval**, ldap_get_values_len, (LDAP * ld, LDAPMessage * entry, const char* target),               \
      (ld, entry, target))                                                                                       \
    X(int, ldap_initialize, (LDAP * *ld, const char* url), (ld, url))                                            \
    X(void, ldap_memfree, (void* p), (p))                                                                        \
    X(int, ldap_msgfree, (LDAPMessage * message), (message))                                                     \
    X(char*, ldap_next_attribute, (LDAP * ld, LDAPMessage * entry, BerElement * ber), (ld, entry, ber))          \
    X(LDAPMessage*, ldap_next_entry, (LDAP * ld, LDAPMessage * entry), (ld, entry))                              \
    X(int, ldap_sasl_bind_s,                                                                                     \
      (LDAP * ld, const char* dn, const char* mechanism, struct berval* credentials, LDAPControl** server,      \
       LDAPControl** client, struct berval** serverCredentials),                                                 \
      (ld, dn, mechanism, credentials, server, client, serverCredentials))                                       \
    X(int, ldap_search_ext_s,                                                                                    \
      (LDAP * ld, const char* base, int scope, const char* filter, char** attributes, int attributesOnly,       \
       LDAPControl** server, LDAPControl** client, struct timeval* timeout, int sizeLimit,                      \
       LDAPMessage** result),                                                                                    \
      (ld, base, scope, filter, attributes, attributesOnly, server, client, timeout, sizeLimit, result))         \
    X(int, ldap_set_option, (LDAP * ld, int option, const void* value), (ld, option, value))                     \
    X(int, ldap_start_tls_s, (LDAP * ld, LDAPControl * *server, LDAPControl * *client), (ld, server, client))    \
    X(int, ldap_str2dn, (const char* text, LDAPDN* dn, unsigned flags), (text, dn, flags))                       \
    X(int, ldap_unbind_ext_s, (LDAP * ld, LDAPControl * *server, LDAPControl * *client), (ld, server, client))   \
    X(int, ldap_url_parse, (const char* url, LDAPURLDesc** parsed), (url, parsed))                               \
    X(void, ldap_value_free_len, (struct berval * *values), (values))

namespace qv::ldap_library {
namespace {

// Numbers the functions from 0 in list order: k_ber_free is 0, k_ldap_destroy 1, k_ldap_dn2str 2.
// Each number is also the position of the function's name in kNames, which is what makes it a
// valid argument for entry().
enum Function : size_t {
#define QV_LDAP_INDEX(result, name, params, args) k_##name,
    QV_LDAP_FUNCTIONS(QV_LDAP_INDEX)
#undef QV_LDAP_INDEX
};

// The # operator turns each list name into the exact symbol to look up. The closing nullptr marks
// the end, as the table is handed to SharedLibrary without a count.
constexpr const char* kNames[] = {
#define QV_LDAP_NAME(result, name, params, args) #name,
    QV_LDAP_FUNCTIONS(QV_LDAP_NAME)
#undef QV_LDAP_NAME
        nullptr};

// The process's client library, loaded by the first LDAP call. A failed
// load raises and is tried again by the next call.
const SharedLibrary& client() {
    // Never destroyed: a directory held by the installed services closes its
    // connection through it while the process exits.
    static const SharedLibrary* library = new SharedLibrary(load(QV_LDAP_LIBRARY));
    return *library;
}

}  // namespace

SharedLibrary load(const char* soname) {
    SharedLibrary library(soname, kNames);
    // A library that fails this check is never returned, so the forwarders use entry() without
    // testing it.
    if (!library.ok()) throw directory_errors::clientMissing(soname, library.failure());
    return library;
}

}  // namespace qv::ldap_library

// The forwarders. They keep the names and types that ldap.h declares, so the
// directory's code reads as plain OpenLDAP; with the library's hidden
// visibility they bind only the directory's own calls and are never
// exported.
#define QV_LDAP_FORWARDER(result, name, params, args)                                                              \
    extern "C" result name params {                                                                              \
        return reinterpret_cast<decltype(&::name)>(qv::ldap_library::client().entry(qv::ldap_library::k_##name)) \
            args;                                                                                                \
    }
// For ldap_msgfree(result) the forwarder fetches entry k_ldap_msgfree, casts it to the pointer
// type of ldap.h's own declaration and calls it with (message). The definitions have C linkage, so
// a list entry whose parameters differ from ldap.h is a conflict and does not compile. In the void
// functions the return passes on a void expression, which C++ allows. To add a function, extend
// the list: enum, table and forwarder follow.
QV_LDAP_FUNCTIONS(QV_LDAP_FORWARDER)
#undef QV_LDAP_FORWARDER
