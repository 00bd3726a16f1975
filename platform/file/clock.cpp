/*
 * Reads the system's time as local text or as nanosecond counts; the counts come from the base
 * class, so a derived clock need only supply the text.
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

int64_t Clock::wallNs() const {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Widened before multiplying, so the product is computed in 64 bits: 2 s and 5 ns give
    // 2000000005.
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

int64_t Clock::monotonicNs() const {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::shared_ptr<const Clock> systemClock() {
    // Initialised once, even when several threads make the first call.
    static const std::shared_ptr<const Clock> instance = std::make_shared<SystemClock>();
    return instance;
}

}  // namespace qv
