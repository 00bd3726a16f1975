#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/export.h"

namespace qv {

// The clock as the library reads it (the installed one is in
// platform/services.h). Tests install a clock of their own to make names
// that depend on the time predictable.
class QV_API Clock {
public:
    virtual ~Clock();

    // The local time of day as "HH:MM:SS", 24-hour.
    virtual std::string timeOfDayText() const = 0;
    // Now on the wall clock that file times use: nanoseconds since the Unix
    // epoch (the caches compare file versions with it). The system's by
    // default.
    virtual int64_t wallNs() const;
    // Now on a clock that only moves forward, in nanoseconds from a fixed
    // point of no meaning (for cache times and ages). The system's by
    // default.
    virtual int64_t monotonicNs() const;
};

// The system's clock; one instance serves the whole process.
QV_API std::shared_ptr<const Clock> systemClock();
// The installed clock (platform/services.h), one copy of its pointer.
QV_API std::shared_ptr<const Clock> currentClock();

}  // namespace qv
