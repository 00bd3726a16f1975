#pragma once

#include <chrono>
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qv {

// Failed logins per client address, with an exponential back-off: the first
// `freeFailures` failures cost nothing; after them the address must wait
// 1 s, then 2 s, 4 s ... up to `maxDelay` before its next attempt is even
// checked, and a success clears its count. At most `maxAddresses` are
// remembered (the least recently failing go first), so a flood of addresses
// cannot grow the table without bound. Safe to use from many threads.
class LoginGuard {
public:
    using Clock = std::chrono::steady_clock;
    LoginGuard(unsigned freeFailures, std::chrono::seconds maxDelay, size_t maxAddresses = 10000);

    // How long `address` must still wait before an attempt (zero: none).
    std::chrono::seconds waitFor(const std::string& address, Clock::time_point now = Clock::now());
    // Counts a failure; returns the address's failures so far.
    unsigned failed(const std::string& address, Clock::time_point now = Clock::now());
    void succeeded(const std::string& address);

private:
    struct Record {
        unsigned failures = 0;
        Clock::time_point blockedUntil{};
        std::list<std::string>::iterator age;
    };
    const unsigned freeFailures_;
    const std::chrono::seconds maxDelay_;
    const size_t maxAddresses_;
    std::mutex mutex_;
    std::unordered_map<std::string, Record> records_;
    std::list<std::string> byAge_;  // most recent failure first
};

}  // namespace qv
