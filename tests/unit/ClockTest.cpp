// The moment now as a log line's stamp: local time, to the millisecond.
#include <gtest/gtest.h>

#include <chrono>

#include "TimeZone.h"
#include "platform/Clock.h"

namespace {

using namespace std::chrono;

TEST(Clock, ALocalTimeStampIsIsoWithMilliseconds) {
    const struct {
        const char* zone;
        platform::TInstant at;
        const char* stamp;
    } cases[] = {
        {"UTC0", utc(2026y / 12 / 20, 13, 3, 7, 123), "2026-12-20T13:03:07.123"},
        {kBerlin, utc(2026y / 12 / 20, 13, 3, 7, 123), "2026-12-20T14:03:07.123"},
        // Summer time, and milliseconds padded to three digits.
        {kBerlin, utc(2026y / 7 / 1, 10, 0, 0, 7), "2026-07-01T12:00:00.007"},
        {kBerlin, utc(2026y / 7 / 1, 10, 0, 0, 45), "2026-07-01T12:00:00.045"},
        {kBerlin, utc(2026y / 7 / 1, 10, 0, 0, 0), "2026-07-01T12:00:00.000"},
        // The last millisecond of winter time and the first of summer time.
        {kBerlin, utc(2026y / 3 / 29, 0, 59, 59, 999), "2026-03-29T01:59:59.999"},
        {kBerlin, utc(2026y / 3 / 29, 1, 0, 0, 0), "2026-03-29T03:00:00.000"},
        // West of Greenwich the local day and year are the one before.
        {"EST5EDT,M3.2.0,M11.1.0", utc(2026y / 1 / 1, 4, 59, 59, 50), "2025-12-31T23:59:59.050"},
    };
    for (const auto& c : cases) {
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(platform::localTimeStamp(c.at), c.stamp) << c.zone;
    }
}

TEST(Clock, TheSystemClockReadsTheWallClockToTheMillisecond) {
    const auto before = floor<milliseconds>(system_clock::now());
    const platform::TInstant now = platform::systemClock().now();
    const auto after = system_clock::now();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

TEST(Clock, AFixedClockGivesItsMoment) {
    platform::TFixedClock clock{{2025, 1, 9, 4}, utc(2026y / 12 / 20, 13, 3, 7, 123)};
    EXPECT_EQ(clock.now(), utc(2026y / 12 / 20, 13, 3, 7, 123));
    clock.set(utc(2027y / 1 / 1, 0, 0, 0, 1));
    EXPECT_EQ(clock.now(), utc(2027y / 1 / 1, 0, 0, 0, 1));
    EXPECT_EQ(clock.today().year, 2025) << "the day is set apart";
}

}  // namespace
