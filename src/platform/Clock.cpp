// Local date from the system clock.
#include "platform/Clock.h"

#include <ctime>

namespace platform {
namespace {
std::function<TDate()>& testClock() {
    static std::function<TDate()> clock;
    return clock;
}
}  // namespace

TDate today() {
    if (testClock()) return testClock()();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return TDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
}

void setClockForTesting(std::function<TDate()> clock) {
    testClock() = std::move(clock);
}

}  // namespace platform
