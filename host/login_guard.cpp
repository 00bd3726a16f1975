/*
 * Turns each address's count of failed logins into a time until which it is blocked. The map holds
 * the records and the list their order of failure; both hold the same addresses, so they change
 * together under one mutex.
 */
#include "host/login_guard.h"

#include <algorithm>

namespace qv {

LoginGuard::LoginGuard(unsigned freeFailures, std::chrono::seconds maxDelay, size_t maxAddresses)
    : freeFailures_(freeFailures), maxDelay_(maxDelay), maxAddresses_(std::max<size_t>(1, maxAddresses)) {}

std::chrono::seconds LoginGuard::waitFor(const std::string& address, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = records_.find(address);
    if (found == records_.end() || found->second.blockedUntil <= now) return std::chrono::seconds(0);
    // Rounds up: 1 ms left gives 1 s, not the zero that means no wait.
    return std::chrono::ceil<std::chrono::seconds>(found->second.blockedUntil - now);
}

unsigned LoginGuard::failed(const std::string& address, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto [it, added] = records_.try_emplace(address);
    Record& r = it->second;
    if (added) {
        byAge_.push_front(address);
    } else {
        byAge_.splice(byAge_.begin(), byAge_, r.age);
    }
    r.age = byAge_.begin();
    ++r.failures;
    if (r.failures > freeFailures_) {
        // With 3 free failures, the 4th gives 0 doublings (1 s) and the 6th gives 2 (4 s); the cap
        // keeps the shift in range.
        unsigned doublings = std::min(r.failures - freeFailures_ - 1, 30u);
        auto delay = std::min<std::chrono::seconds>(std::chrono::seconds(1LL << doublings), maxDelay_);
        r.blockedUntil = now + delay;
    }
    const unsigned failures = r.failures;
    // The limit is at least 1, so the address just moved to the front stays.
    while (records_.size() > maxAddresses_) {
        records_.erase(byAge_.back());
        byAge_.pop_back();
    }
    return failures;
}

void LoginGuard::succeeded(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = records_.find(address);
    if (found == records_.end()) return;
    byAge_.erase(found->second.age);
    records_.erase(found);
}

}  // namespace qv
