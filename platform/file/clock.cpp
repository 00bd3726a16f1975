#include "platform/file/clock.h"

#include <atomic>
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

const SystemClock kSystemClock;
std::atomic<const Clock*> gInstalled{nullptr};

}  // namespace

Clock::~Clock() = default;

const Clock& Clock::current() {
    const Clock* c = gInstalled.load();
    return c ? *c : kSystemClock;
}

void Clock::install(const Clock* clock) { gInstalled.store(clock); }

}  // namespace qv
