/*
 * Runs LDAP searches over one handle that is opened on demand and guarded by a mutex. A search
 * takes the lock, opens and binds when there is no handle, sends the request and copies the answer
 * into plain strings, so the entries it returns don't depend on the connection. A missing base
 * gives an empty result and a size limit a partial one; other failures become exceptions, and the
 * result code also decides whether the handle survives. The handle belongs to the process that
 * made it, so a forked child discards its copy and opens its own.
 */
#include "platform/directory/ldap_connection.h"

#include <ldap.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>

#include "platform/directory/directory_errors.h"
#include "platform/shared_metrics.h"

namespace qv {
namespace {

// Splits milliseconds into whole seconds and the remainder in microseconds: 2500 ms gives 2 s and
// 500000 us.
timeval toTimeval(std::chrono::milliseconds t) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(t.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((t.count() % 1000) * 1000);
    return tv;
}

// Failures that mean the connection is gone and a new one may succeed.
bool connectionLost(int code) { return code == LDAP_SERVER_DOWN || code == LDAP_CONNECT_ERROR || code == LDAP_UNAVAILABLE; }

}  // namespace

// Folds only ASCII letters, exactly as search() does when it stores the keys; the two must stay
// alike or look-ups miss. The shared empty vector lets a miss return a reference that outlives the
// call.
const std::vector<std::string>& LdapEntry::get(std::string_view attribute) const {
    static const std::vector<std::string> none;
    std::string key(attribute);
    for (char& c : key) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    auto it = values.find(key);
    return it == values.end() ? none : it->second;
}

LdapConnection::LdapConnection(LdapConfig config) : config_(std::move(config)) {}

LdapConnection::~LdapConnection() {
    std::lock_guard<std::mutex> lock(mutex_);
    close();
}

int LdapConnection::connectCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connects_;
}

long LdapConnection::searchCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return searches_;
}

// Leaves ld_ null, so a second call does nothing and the next search opens anew.
void LdapConnection::close() {
    if (ld_ && owner_ == getpid()) ldap_unbind_ext_s(ld_, nullptr, nullptr);
    // A forked copy frees its handle without a word on the parent's socket.
    else if (ld_) ldap_destroy(ld_);
    ld_ = nullptr;
}

// Always throws. With ld_ already null the serverFailed case is ruled out, so the error is then
// logonFailure or serverUnreachable whatever the code.
void LdapConnection::fail(int code) {
    const std::string reason = ldap_err2string(code);
    // A refused request leaves the connection usable; anything else ends it.
    if (!connectionLost(code) && code != LDAP_TIMEOUT && code != LDAP_INVALID_CREDENTIALS && ld_) {
        throw directory_errors::serverFailed(config_.url, reason);
    }
    close();
    if (code == LDAP_INVALID_CREDENTIALS) throw directory_errors::logonFailure(config_.url, config_.bindDn);
    if (code != LDAP_TIMEOUT) throw directory_errors::serverUnreachable(config_.url, reason);
    char seconds[32];
    // %g drops trailing zeros: 1500 ms reads "1.5" and 30000 ms reads "30".
    std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(config_.timeout.count()) / 1000.0);
    throw directory_errors::serverUnreachable(config_.url, std::string("no answer within ") + seconds + " s");
}

void LdapConnection::open() {
    LDAP* ld = nullptr;
    int rc = ldap_initialize(&ld, config_.url.c_str());
    if (rc != LDAP_SUCCESS) fail(rc);
    ld_ = ld;
    // Recorded together with ld_, because close() compares it with the current process to choose
    // between unbinding and merely freeing.
    owner_ = getpid();
    const int version = LDAP_VERSION3;
    const timeval timeout = toTimeval(config_.timeout);
    // ldap_initialize has not contacted the server yet, so these options are in force for the
    // first exchange, be it StartTLS or the bind.
    ldap_set_option(ld_, LDAP_OPT_PROTOCOL_VERSION, &version);
    ldap_set_option(ld_, LDAP_OPT_NETWORK_TIMEOUT, &timeout);
    ldap_set_option(ld_, LDAP_OPT_TIMEOUT, &timeout);
    ldap_set_option(ld_, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    if (!config_.caFile.empty()) {
        ldap_set_option(ld_, LDAP_OPT_X_TLS_CACERTFILE, config_.caFile.c_str());
        const int require = LDAP_OPT_X_TLS_DEMAND;
        ldap_set_option(ld_, LDAP_OPT_X_TLS_REQUIRE_CERT, &require);
        // Must follow the other TLS options: it builds a new context from the values set so far,
        // and 0 makes that a client context.
        const int newContext = 0;
        ldap_set_option(ld_, LDAP_OPT_X_TLS_NEWCTX, &newContext);
    }
    if (config_.startTls) {
        rc = ldap_start_tls_s(ld_, nullptr, nullptr);
        if (rc != LDAP_SUCCESS) {
            // Never left half set up, and never on without TLS.
            close();
            throw directory_errors::serverUnreachable(config_.url, std::string("StartTLS failed: ") + ldap_err2string(rc));
        }
    }
    berval credentials{};
    credentials.bv_val = const_cast<char*>(config_.password.c_str());
    credentials.bv_len = config_.password.size();
    rc = ldap_sasl_bind_s(ld_, config_.bindDn.empty() ? nullptr : config_.bindDn.c_str(), LDAP_SASL_SIMPLE,
                          &credentials, nullptr, nullptr, nullptr);
    if (rc != LDAP_SUCCESS) {
        // Closing first makes every failed bind end as logonFailure or serverUnreachable, and no
        // handle that is open but not bound is left for the next search.
        close();
        fail(rc);
    }
    // Reached only after a successful bind, so failed attempts are not counted.
    ++connects_;
}

std::vector<LdapEntry> LdapConnection::search(const std::string& base, Scope scope, const std::string& filter,
                                              const std::vector<std::string>& attributes, int sizeLimit) {
    // The pointers borrow from `attributes`, which outlives the call below; the library expects
    // char* and a null at the end.
    std::vector<char*> attrs;
    for (const std::string& a : attributes) attrs.push_back(const_cast<char*>(a.c_str()));
    char noAttributes[] = LDAP_NO_ATTRS;
    // An empty list would ask the server for all user attributes, so "none" has to be requested
    // explicitly.
    if (attrs.empty()) attrs.push_back(noAttributes);
    attrs.push_back(nullptr);
    const int ldapScope = scope == Scope::Base       ? LDAP_SCOPE_BASE
                          : scope == Scope::OneLevel ? LDAP_SCOPE_ONELEVEL
                                                     : LDAP_SCOPE_SUBTREE;

    std::lock_guard<std::mutex> lock(mutex_);
    LDAPMessage* result = nullptr;
    int rc = LDAP_SERVER_DOWN;
    // Counted as failed unless the server answered, also when opening the
    // connection raises.
    metrics::DirectorySearch counted;
    // A connection that the server dropped is opened again once.
    if (ld_ && owner_ != getpid()) close();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool fresh = ld_ == nullptr;
        if (fresh) open();
        timeval timeout = toTimeval(config_.timeout);
        ++searches_;
        rc = ldap_search_ext_s(ld_, base.c_str(), ldapScope, filter.c_str(), attrs.data(), 0, nullptr, nullptr,
                               &timeout, sizeLimit, &result);
        // Only a handle kept from an earlier search earns a second try. If it turns out dead, it
        // is closed and attempt 1 opens a fresh one, whose result is final; a handle opened in
        // attempt 0 gets no retry. The loop therefore ends with ld_ set, which fail() and the
        // parsing below rely on.
        if (!connectionLost(rc) || fresh) break;
        ldap_msgfree(result);
        result = nullptr;
        close();
    }
    // A size limit still brings the entries found so far, and a missing base is a valid answer, so
    // neither counts as a failure.
    counted.failed = rc != LDAP_SUCCESS && rc != LDAP_SIZELIMIT_EXCEEDED && rc != LDAP_NO_SUCH_OBJECT;
    if (rc == LDAP_NO_SUCH_OBJECT) {
        ldap_msgfree(result);
        return {};
    }
    if (rc != LDAP_SUCCESS && rc != LDAP_SIZELIMIT_EXCEEDED) {
        // Freed here because fail() throws and nothing else owns the message.
        ldap_msgfree(result);
        // A time-out leaves an answer pending on the connection: start anew.
        fail(rc);
    }
    std::vector<LdapEntry> entries;
    for (LDAPMessage* m = ldap_first_entry(ld_, result); m; m = ldap_next_entry(ld_, m)) {
        LdapEntry entry;
        if (char* dn = ldap_get_dn(ld_, m)) {
            entry.dn = dn;
            ldap_memfree(dn);
        }
        BerElement* ber = nullptr;
        for (char* a = ldap_first_attribute(ld_, m, &ber); a; a = ldap_next_attribute(ld_, m, ber)) {
            std::string key = a;
            for (char& c : key) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
            if (berval** vals = ldap_get_values_len(ld_, m, a)) {
                auto& into = entry.values[key];
                // Built from pointer and length, so values holding NUL bytes stay whole. Names
                // that differ only in case add to the same list.
                for (berval** v = vals; *v; ++v) into.emplace_back((*v)->bv_val, (*v)->bv_len);
                ldap_value_free_len(vals);
            }
            ldap_memfree(a);
        }
        // The 0 keeps the buffer, which belongs to `result` and is released with it.
        if (ber) ber_free(ber, 0);
        entries.push_back(std::move(entry));
    }
    ldap_msgfree(result);
    return entries;
}

}  // namespace qv
