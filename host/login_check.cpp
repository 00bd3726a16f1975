#include "host/login_check.h"

#include <string.h>

#include <optional>

namespace qv {
namespace {

// The verified credentials kept at most.
constexpr size_t kVerifiedEntries = 10000;

void wipe(std::string& secret) {
    explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

}  // namespace

LoginCheck::LoginCheck(unsigned freeFailures, std::chrono::seconds maxDelay, unsigned hashingThreads)
    : guard_(freeFailures, maxDelay), verified_(kVerifiedFor, kVerifiedEntries), hashing_(hashingThreads) {}

LoginCheck::Result LoginCheck::check(std::shared_ptr<const BasicAuth> users, const std::string& header,
                                     const std::string& address, const std::function<void()>& beforeWaiting,
                                     std::function<void(Result)> done) {
    Result result;
    const CredentialCache::Key key = verified_.keyOf(header);
    if (std::optional<std::string> user = verified_.find(key)) {
        result.kind = Result::Kind::Admitted;
        result.user = std::move(*user);
        return result;
    }
    std::optional<BasicAuth::Credentials> creds = BasicAuth::parseHeader(header);
    result.readable = creds.has_value();
    // Unreadable credentials count for the address and cost a check of no
    // name (which no users file has): every refusal takes as long.
    if (!creds) creds = BasicAuth::Credentials{};
    const LoginGuard::Reservation reserved = guard_.reserve(address, creds->user);
    if (reserved.wait.count() > 0) {
        wipe(creds->password);
        result.kind = Result::Kind::Wait;
        result.wait = reserved.wait;
        return result;
    }
    beforeWaiting();
    const uint64_t generation = verified_.generation();
    hashing_.submit([this, users = std::move(users), creds = std::move(*creds), address, key, generation, reserved,
                     readable = result.readable, done = std::move(done)]() mutable {
        Result out;
        out.readable = readable;
        if (users->verify(creds.user, creds.password)) {
            guard_.succeeded(address, creds.user);
            verified_.remember(key, creds.user, generation);
            out.kind = Result::Kind::Admitted;
        } else {
            out.kind = Result::Kind::Refused;
            out.addressFailures = reserved.addressFailures;
            out.nameFailures = reserved.nameFailures;
        }
        wipe(creds.password);
        out.user = std::move(creds.user);
        done(std::move(out));
    });
    return result;
}

}  // namespace qv
