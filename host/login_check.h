#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/basic_auth.h"
#include "host/credential_cache.h"
#include "host/hashing_pool.h"
#include "host/login_guard.h"

namespace qv {

// What the server does with an Authorization header: credentials verified
// in the last minute are admitted from the cache at once; an address or a
// name that must wait (LoginGuard) is refused unchecked; anything else is
// reserved with the guard and its password checked on the hashing pool,
// never on the caller's thread. Safe to use from many threads.
class LoginCheck {
public:
    LoginCheck(unsigned freeFailures, std::chrono::seconds maxDelay, unsigned hashingThreads);

    struct Result {
        enum class Kind { Admitted, Refused, Wait, Pending } kind = Kind::Pending;
        // Admitted: who. Refused: the name as sent (when readable).
        std::string user;
        bool readable = false;
        std::chrono::seconds wait{0};                    // Wait
        unsigned addressFailures = 0, nameFailures = 0;  // Refused
    };
    // The user whose credentials `header` holds when they were verified a
    // moment ago (a look-up, no hashing, no counting).
    std::optional<std::string> verifiedUser(const std::string& header) {
        return verified_.find(verified_.keyOf(header));
    }

    // Decides at once when no password must be hashed. Otherwise calls
    // `beforeWaiting` (to suspend the connection), hands the check to the
    // hashing pool (or joins the check of the same header already there)
    // and answers Pending; `done` is then called once, on another thread,
    // with the outcome (Admitted, Refused, or Wait).
    Result check(std::shared_ptr<const BasicAuth> users, const std::string& header, const std::string& address,
                 const std::function<void()>& beforeWaiting, std::function<void(Result)> done);

    // Finishes the checks in flight (their outcomes are handed on before it
    // returns); later checks run on the caller's thread. For a server that
    // stops: no connection may wait for a check when its event loop ends.
    void shutdown() { hashing_.shutdown(); }

    // The users file changed: credentials verified before are checked again.
    void forgetVerified() { verified_.forgetAll(); }

    // How long verified credentials are admitted without a new check.
    static constexpr std::chrono::seconds kVerifiedFor{60};

private:
    // Hands the outcome to every request that waits for the check of `key`.
    void finish(const CredentialCache::Key& key, const Result& result);

    struct KeyHash {
        size_t operator()(const CredentialCache::Key& k) const;
    };
    // The checks on the pool, by header: the same header sent again while
    // its check runs (a browser's parallel requests) waits for that check
    // instead of counting as another attempt.
    std::mutex mutex_;
    std::unordered_map<CredentialCache::Key, std::vector<std::function<void(Result)>>, KeyHash> inFlight_;
    LoginGuard guard_;
    CredentialCache verified_;
    // Last: its threads stop (and finish their checks) before the rest goes.
    HashingPool hashing_;
};

}  // namespace qv
