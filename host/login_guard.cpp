/*
 * Keeps two tables of failure counts and turns them into waits. reserve() looks in both tables
 * first and, when neither blocks, counts the attempt as a failure in each; succeeded() undoes that
 * for the name that logged in. Both hold mutex_ throughout, since the tables do no locking
 * themselves. After a record's count changes, changed() must run to renew its place in the
 * eviction order, and the record may be gone afterwards.
 */
#include "host/login_guard.h"

#include <algorithm>

namespace qv {
namespace {

// The names whose failures an address record keeps apart.
constexpr size_t kNamesPerAddress = 16;

// Rounds up, so 0.3 s left gives 1 s; rounded down it would be 0, which callers take as free to
// go.
std::chrono::seconds waitUntil(LoginGuard::Clock::time_point until, LoginGuard::Clock::time_point now) {
    if (until <= now) return std::chrono::seconds(0);
    return std::chrono::ceil<std::chrono::seconds>(until - now);
}

}  // namespace

LoginGuard::LoginGuard(unsigned freeFailures, std::chrono::seconds maxDelay, size_t maxEntries)
    : freeFailures_(std::max(1u, freeFailures)),
      maxDelay_(maxDelay),
      addresses_(std::max<size_t>(1, maxEntries)),
      names_(std::max<size_t>(1, maxEntries)) {}

LoginGuard::Table::Record* LoginGuard::Table::find(const std::string& key, Clock::time_point now) {
    auto found = records_.find(key);
    if (found == records_.end()) return nullptr;
    Record& r = found->second;
    // A block may outlast kForgetAfter when maxDelay is longer than an hour, so a record still
    // blocked is kept whatever its age.
    if (r.blockedUntil <= now && now - r.lastFailure > kForgetAfter) {
        order_.erase(r.order);
        records_.erase(found);
        return nullptr;
    }
    return &r;
}

LoginGuard::Table::Record& LoginGuard::Table::findOrAdd(const std::string& key, Clock::time_point now) {
    if (Record* r = find(key, now)) return *r;
    auto [it, added] = records_.try_emplace(key);
    // A provisional place, so that changed() has a valid iterator to erase. The pointer to the key
    // survives a rehash, because unordered_map does not move its elements.
    it->second.order = order_.emplace(std::make_pair(false, now), &it->first);
    return it->second;
}

void LoginGuard::Table::changed(const std::string& key, Record& r, unsigned freeFailures) {
    order_.erase(r.order);
    if (r.failures == 0) {
        records_.erase(key);
        return;
    }
    auto found = records_.find(key);
    // false sorts before true, so trim() reaches records below the threshold first.
    r.order = order_.emplace(std::make_pair(r.failures >= freeFailures, r.lastFailure), &found->first);
}

void LoginGuard::Table::trim() {
    while (records_.size() > maxEntries_) {
        auto first = order_.begin();
        // Copied because the pointer leads to the key inside the record about to be erased.
        const std::string key = *first->second;
        order_.erase(first);
        records_.erase(key);
    }
}

// Needs failures >= freeFailures_, or the unsigned subtraction wraps. With 5 free failures, the
// 5th gives 1 s and the 8th 1 << 3 = 8 s; the cap of 30 keeps the shift in range.
std::chrono::seconds LoginGuard::delayAfter(unsigned failures) const {
    const unsigned doublings = std::min(failures - freeFailures_, 30u);
    return std::min<std::chrono::seconds>(std::chrono::seconds(1LL << doublings), maxDelay_);
}

void LoginGuard::countFailure(Table::Record& r, Clock::time_point now) const {
    ++r.failures;
    r.lastFailure = now;
    if (r.failures >= freeFailures_) r.blockedUntil = now + delayAfter(r.failures);
}

void LoginGuard::unblockIfBelow(Table::Record& r) const {
    if (r.failures < freeFailures_) r.blockedUntil = {};
}

LoginGuard::Reservation LoginGuard::reserve(const std::string& address, const std::string& name,
                                            Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    Reservation out;
    Table::Record* byAddress = addresses_.find(address, now);
    Table::Record* byName = name.empty() ? nullptr : names_.find(name, now);
    out.wait = std::max(byAddress ? waitUntil(byAddress->blockedUntil, now) : std::chrono::seconds(0),
                        byName ? waitUntil(byName->blockedUntil, now) : std::chrono::seconds(0));
    if (out.wait.count() > 0) return out;

    Table::Record& a = addresses_.findOrAdd(address, now);
    countFailure(a, now);
    if (!name.empty()) {
        // Once 16 names are kept, a new one still raises the address's count but gets no entry
        // here, so succeeded() cannot subtract it.
        auto known = a.byName.find(name);
        if (known != a.byName.end())
            ++known->second;
        else if (a.byName.size() < kNamesPerAddress)
            a.byName.emplace(name, 1);
    }
    out.addressFailures = a.failures;
    addresses_.changed(address, a, freeFailures_);
    if (!name.empty()) {
        Table::Record& n = names_.findOrAdd(name, now);
        countFailure(n, now);
        out.nameFailures = n.failures;
        names_.changed(name, n, freeFailures_);
    }
    addresses_.trim();
    names_.trim();
    return out;
}

void LoginGuard::succeeded(const std::string& address, const std::string& name, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!name.empty())
        if (Table::Record* n = names_.find(name, now)) {
            n->failures = 0;
            names_.changed(name, *n, freeFailures_);
        }
    if (Table::Record* a = addresses_.find(address, now)) {
        auto known = a->byName.find(name);
        if (known == a->byName.end()) return;
        // With a threshold of 5, an address at 7 failures, 3 of them this name's, drops to 4 and
        // is unblocked.
        a->failures -= std::min(a->failures, known->second);
        a->byName.erase(known);
        unblockIfBelow(*a);
        addresses_.changed(address, *a, freeFailures_);
    }
}

}  // namespace qv
