/*
 * Settles one outcome for the requests that carry the same Authorization header at the same time.
 * check() tries the cache, claims or joins an entry in inFlight_, asks the guard, and queues the
 * password check last. Whoever claims an entry has to end it through finish(), which hands the
 * result to the callbacks listed there. mutex_ covers inFlight_ alone and is not held while a
 * password is hashed.
 */
#include "host/login_check.h"

#include <string.h>

#include <cstring>
#include <optional>

namespace qv {
namespace {

// The verified credentials kept at most.
constexpr size_t kVerifiedEntries = 10000;

// The zeroing has to come before clear(), which sets the size to 0; explicit_bzero is a call the
// compiler may not drop as a dead store.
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
    {
        // Joins the check of the same header when one runs, or claims it.
        std::lock_guard<std::mutex> lock(mutex_);
        auto [running, claimed] = inFlight_.try_emplace(key);
        if (!claimed) {
            // Runs under the lock and before the callback is listed, so finish() cannot call it
            // before the connection is suspended.
            beforeWaiting();
            running->second.push_back(std::move(done));
            return result;
        }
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
        // The claimant's own callback is not listed yet: it learns the wait from the return value
        // alone.
        finish(key, result);  // those who joined meanwhile wait as long
        return result;
    }
    beforeWaiting();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Listed before submit(), since the job may end before that call returns and finish() must
        // find the callback.
        inFlight_[key].push_back(std::move(done));
    }
    const uint64_t generation = verified_.generation();
    hashing_.submit([this, users = std::move(users), creds = std::move(*creds), address, key, generation, reserved,
                     readable = result.readable]() mutable {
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
        finish(key, out);
    });
    return result;
}

void LoginCheck::finish(const CredentialCache::Key& key, const Result& result) {
    std::vector<std::function<void(Result)>> waiting;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = inFlight_.find(key);
        if (found == inFlight_.end()) return;
        // Swapped out and erased under one lock, so no request can join a list already handed out.
        // The callbacks run after the lock is released and may enter check() again.
        waiting.swap(found->second);
        inFlight_.erase(found);
    }
    for (auto& done : waiting) done(result);
}

// Uses the key's leading bytes as the hash, so a key needs at least sizeof(size_t) of them.
size_t LoginCheck::KeyHash::operator()(const CredentialCache::Key& k) const {
    size_t h;
    std::memcpy(&h, k.data(), sizeof h);
    return h;
}

}  // namespace qv
