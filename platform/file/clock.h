#pragma once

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
};

// The system's clock; one instance serves the whole process.
QV_API std::shared_ptr<const Clock> systemClock();

}  // namespace qv
