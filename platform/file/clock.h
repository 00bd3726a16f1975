#pragma once

#include <string>

#include "platform/export.h"

namespace qv {

// The system clock as the library reads it. Tests install a clock of their
// own to make names that depend on the time predictable.
class QV_API Clock {
public:
    virtual ~Clock();

    // The local time of day as "HH:MM:SS", 24-hour.
    virtual std::string timeOfDayText() const = 0;

    // The installed clock, or the system clock when none is.
    static const Clock& current();
    // Installs `clock` (not owned; it must outlive its use); null puts the
    // system clock back.
    static void install(const Clock* clock);
};

}  // namespace qv
