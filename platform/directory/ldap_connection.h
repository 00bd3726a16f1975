#pragma once

#include <sys/types.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/directory/ldap_config.h"

typedef struct ldap LDAP;

namespace qv {

// One entry of a search result: its DN and the values of the attributes
// asked for, keyed by the attribute's name in lower case.
struct LdapEntry {
    std::string dn;
    std::map<std::string, std::vector<std::string>> values;

    // The values of `attribute` (any case); empty when it has none.
    const std::vector<std::string>& get(std::string_view attribute) const;
};

// The one connection of a process to the directory server, shared by every
// request and thread (searches take turns). It is opened and bound on first
// use; when the server drops it, the next search opens and binds a new one
// once before giving up, so a server that comes back is used again without
// a restart. A process forked after the connection was opened (a page
// worker) never uses its parent's socket: it opens its own.
class LdapConnection {
public:
    explicit LdapConnection(LdapConfig config);
    ~LdapConnection();
    LdapConnection(const LdapConnection&) = delete;
    LdapConnection& operator=(const LdapConnection&) = delete;

    enum class Scope { Base, OneLevel, Subtree };

    // The entries under `base` that match `filter`, with the attributes
    // `attributes` (none: only DNs), at most `sizeLimit` of them (0: the
    // server's limit). A base that does not exist gives no entries. Raises
    // serverUnreachable when the server cannot be reached, does not answer
    // within the time-out or fails the search, and logonFailure when it
    // refuses the bind DN.
    std::vector<LdapEntry> search(const std::string& base, Scope scope, const std::string& filter,
                                  const std::vector<std::string>& attributes, int sizeLimit = 0);

    const LdapConfig& config() const { return config_; }

    // The number of times a connection was opened and bound (for tests and
    // benchmarks: one per process unless the server went away).
    int connectCount() const;
    // The number of searches sent to the server.
    long searchCount() const;

private:
    void open();   // requires mutex_
    void close();  // requires mutex_
    [[noreturn]] void fail(int code);

    LdapConfig config_;
    mutable std::mutex mutex_;
    LDAP* ld_ = nullptr;
    pid_t owner_ = 0;  // the process that opened ld_
    int connects_ = 0;
    long searches_ = 0;
};

}  // namespace qv
