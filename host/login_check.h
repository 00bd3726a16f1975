#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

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
    // Decides at once when no password must be hashed. Otherwise calls
    // `beforeWaiting` (to suspend the connection), hands the check to the
    // hashing pool and answers Pending; `done` is then called once, on a
    // pool thread, with the outcome.
    Result check(std::shared_ptr<const BasicAuth> users, const std::string& header, const std::string& address,
                 const std::function<void()>& beforeWaiting, std::function<void(Result)> done);

    // The users file changed: credentials verified before are checked again.
    void forgetVerified() { verified_.forgetAll(); }

    // How long verified credentials are admitted without a new check.
    static constexpr std::chrono::seconds kVerifiedFor{60};

private:
    LoginGuard guard_;
    CredentialCache verified_;
    // Last: its threads stop (and finish their checks) before the rest goes.
    HashingPool hashing_;
};

}  // namespace qv
