// Local date from the system clock.
#include "platform/Clock.h"

#include <ctime>

namespace platform {

TDate TSystemClock::today() const {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return TDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
}

const TSystemClock& systemClock() {
    static const TSystemClock clock;
    return clock;
}

}  // namespace platform
