#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace qv {

// Failed logins counted per client address and per user name, with an
// exponential back-off: after `freeFailures` failures in a row of an address
// or a name, the next attempt must wait 1 s, then 2 s, 4 s ... up to
// `maxDelay`, whichever of the two waits longer.
//
// An attempt counts as a failure from the moment it is reserved, before its
// password is checked, so guesses sent in parallel are counted as they come;
// a success takes its reservation back and clears its own name's count and
// that name's failures from its address, never anyone else's.
//
// Each table holds at most `maxEntries` (a flood of addresses or names
// cannot grow it without bound); when full, the entries below the
// back-off threshold go first, oldest first, so traffic from elsewhere
// cannot flush an address or a name that is being held back. A count is
// forgotten an hour after its last failure. Safe to use from many threads.
class LoginGuard {
public:
    using Clock = std::chrono::steady_clock;
    LoginGuard(unsigned freeFailures, std::chrono::seconds maxDelay, size_t maxEntries = 10000);

    struct Reservation {
        // Non-zero: the attempt was refused unchecked and is not counted.
        std::chrono::seconds wait{0};
        // The failures in a row so far, this attempt included.
        unsigned addressFailures = 0, nameFailures = 0;
    };
    // Reserves an attempt of `name` (empty: none could be read) from
    // `address`, or says how long they must still wait.
    Reservation reserve(const std::string& address, const std::string& name, Clock::time_point now = Clock::now());
    // The reserved attempt succeeded.
    void succeeded(const std::string& address, const std::string& name, Clock::time_point now = Clock::now());

    // Failures after this long without another are forgotten.
    static constexpr std::chrono::hours kForgetAfter{1};

private:
    // One table of counts (addresses or names).
    class Table {
    public:
        explicit Table(size_t maxEntries) : maxEntries_(maxEntries) {}
        struct Record {
            unsigned failures = 0;
            Clock::time_point blockedUntil{}, lastFailure{};
            // Addresses only: the failures of each name (at most a few
            // names; the failures of others are never taken back).
            std::map<std::string, unsigned> byName;
            std::multimap<std::pair<bool, Clock::time_point>, const std::string*>::iterator order;
        };
        // The record of `key`, forgotten first when stale; null when absent.
        Record* find(const std::string& key, Clock::time_point now);
        Record& findOrAdd(const std::string& key, Clock::time_point now);
        // Puts `key` back in the eviction order after its record changed;
        // drops it when its count is zero.
        void changed(const std::string& key, Record& r, unsigned freeFailures);
        void trim();

    private:
        const size_t maxEntries_;
        std::unordered_map<std::string, Record> records_;
        // Eviction order: below the threshold first, then by last failure.
        std::multimap<std::pair<bool, Clock::time_point>, const std::string*> order_;
    };

    std::chrono::seconds delayAfter(unsigned failures) const;
    void countFailure(Table::Record& r, Clock::time_point now) const;
    void unblockIfBelow(Table::Record& r) const;

    const unsigned freeFailures_;
    const std::chrono::seconds maxDelay_;
    std::mutex mutex_;
    Table addresses_, names_;
};

}  // namespace qv
