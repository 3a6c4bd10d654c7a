// Local date and time from the system clock.
#include "platform/Clock.h"

#include <ctime>

namespace platform {

// Reads the system's clocks and breaks instants into local calendar fields with localtime_r, which
// fills the caller's own tm, so threads share no static buffer.
TDate TSystemClock::today() const {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1; tm_wday already
    // has Sunday as 0.
    return TDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
}

TInstant TSystemClock::now() const {
    return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

std::chrono::milliseconds TSystemClock::monotonic() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

const TSystemClock& systemClock() {
    static const TSystemClock clock;
    return clock;
}

namespace {
// `value` as `width` decimal digits from `at`, leading zeros kept.
void putDigits(std::string& into, std::size_t at, unsigned value, std::size_t width) {
    // Fills from the last digit backwards: 7 at width 3 writes 7, 0, 0 and reads 007. Digits
    // beyond the width are dropped.
    for (std::size_t i = width; i-- > 0; value /= 10) into[at + i] = char('0' + value % 10);
}
}  // namespace

std::string localTimeStamp(TInstant instant) {
    // floor rounds towards the past even before 1970, so millis stays within 0 to 999: -1 ms gives
    // second -1 and 999.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(instant);
    const auto millis = unsigned((instant - seconds).count());
    const std::time_t time = std::chrono::system_clock::to_time_t(seconds);
    std::tm local{};
    localtime_r(&time, &local);
    // By hand rather than through a format: every logged line gets one.
    std::string stamp = "0000-00-00T00:00:00.000";
    putDigits(stamp, 0, unsigned(local.tm_year + 1900), 4);
    putDigits(stamp, 5, unsigned(local.tm_mon + 1), 2);
    putDigits(stamp, 8, unsigned(local.tm_mday), 2);
    putDigits(stamp, 11, unsigned(local.tm_hour), 2);
    putDigits(stamp, 14, unsigned(local.tm_min), 2);
    putDigits(stamp, 17, unsigned(local.tm_sec), 2);
    putDigits(stamp, 20, millis, 3);
    return stamp;
}

}  // namespace platform
