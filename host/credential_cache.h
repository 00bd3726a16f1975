#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nettle/hmac.h>

namespace qv {

// Credentials verified a moment ago, so that a logged-in visitor's next
// requests cost a look-up instead of a password hash. An entry is found by
// an HMAC-SHA-256 of the whole Authorization header under a random key made
// for this process: the cache holds neither the password nor anything from
// which it could be found without the key. Each entry lives `lifetime` from
// its verification; at most `maxEntries` are kept (the oldest go first).
// Safe to use from many threads.
class CredentialCache {
public:
    using Clock = std::chrono::steady_clock;
    using Key = std::array<uint8_t, SHA256_DIGEST_SIZE>;

    CredentialCache(std::chrono::seconds lifetime, size_t maxEntries);

    Key keyOf(std::string_view header) const;
    // The user whose credentials these are, when verified within the
    // lifetime.
    std::optional<std::string> find(const Key& key, Clock::time_point now = Clock::now());
    // Remembers a verification that began at `generation` (see
    // generation()); one that began before the last forgetAll() is not kept.
    void remember(const Key& key, std::string user, uint64_t generation, Clock::time_point now = Clock::now());
    uint64_t generation() const;
    // Forgets every entry (the users file changed).
    void forgetAll();

private:
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    struct Entry {
        std::string user;
        Clock::time_point verified;
    };
    const std::chrono::seconds lifetime_;
    const size_t maxEntries_;
    hmac_sha256_ctx keyed_;  // set to the process's key once; copied per digest
    mutable std::mutex mutex_;
    std::unordered_map<Key, Entry, KeyHash> entries_;
    // The keys by verification time, oldest first (a key verified again
    // appears twice; only its latest time counts).
    std::deque<std::pair<Key, Clock::time_point>> byAge_;
    uint64_t generation_ = 0;
};

}  // namespace qv
