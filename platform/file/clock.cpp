/*
 * Formats the local time into a stack buffer and shares one stateless clock among all callers.
 */
#include "platform/file/clock.h"

#include <cstdio>
#include <ctime>

namespace qv {
namespace {

class SystemClock final : public Clock {
public:
    std::string timeOfDayText() const override {
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
        return buf;
    }
};

}  // namespace

Clock::~Clock() = default;

std::shared_ptr<const Clock> systemClock() {
    // Built on the first call; the language runs this initialization once even when threads race.
    static const std::shared_ptr<const Clock> instance = std::make_shared<SystemClock>();
    return instance;
}

}  // namespace qv
