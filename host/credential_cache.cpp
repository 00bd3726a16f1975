/*
 * Maps a keyed digest of a request header to a user name for a limited time. A caller reads the
 * generation before it checks a password and passes it to remember(), so a forgetAll() in between
 * voids the result. One mutex guards the map, the age queue and the generation.
 */
#include "host/credential_cache.h"

#include <string.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace qv {

CredentialCache::CredentialCache(std::chrono::seconds lifetime, size_t maxEntries)
    : lifetime_(lifetime), maxEntries_(maxEntries == 0 ? 1 : maxEntries) {
    uint8_t key[32];
    if (getentropy(key, sizeof key) != 0) throw std::runtime_error("No random key for the credential cache.");
    hmac_sha256_set_key(&keyed_, sizeof key, key);
    explicit_bzero(key, sizeof key);
}

CredentialCache::Key CredentialCache::keyOf(std::string_view header) const {
    // Hashing changes the context, so it works on a copy; keyed_ is only read here and needs no
    // lock.
    hmac_sha256_ctx ctx = keyed_;
    hmac_sha256_update(&ctx, header.size(), reinterpret_cast<const uint8_t*>(header.data()));
    Key key;
    hmac_sha256_digest(&ctx, key.size(), key.data());
    return key;
}

size_t CredentialCache::KeyHash::operator()(const Key& k) const {
    size_t h;
    std::memcpy(&h, k.data(), sizeof h);
    return h;
}

std::optional<std::string> CredentialCache::find(const Key& key, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = entries_.find(key);
    // An expired entry counts as missing but stays in the map until remember() or forgetAll()
    // removes it.
    if (found == entries_.end() || now - found->second.verified >= lifetime_) return std::nullopt;
    return found->second.user;
}

void CredentialCache::remember(const Key& key, std::string user, uint64_t generation, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (generation != generation_) return;
    entries_[key] = Entry{std::move(user), now};
    byAge_.emplace_back(key, now);
    // The expired and, past the bound, the oldest go.
    while (!byAge_.empty() && (now - byAge_.front().second >= lifetime_ || entries_.size() > maxEntries_)) {
        auto found = entries_.find(byAge_.front().first);
        // A key verified at 0 s and again at 5 s is queued twice; the 0 s item no longer matches,
        // so the entry stays.
        if (found != entries_.end() && found->second.verified == byAge_.front().second) entries_.erase(found);
        byAge_.pop_front();
    }
}

uint64_t CredentialCache::generation() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return generation_;
}

void CredentialCache::forgetAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
    byAge_.clear();
    ++generation_;
}

}  // namespace qv
