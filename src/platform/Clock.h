// Today's local date; tests may put another clock in its place.
#pragma once

#include <functional>

namespace platform {

struct TDate {
    int year = 0;       // in full, e.g. 2024
    int month = 0;      // 1..12
    int day = 0;        // 1..31
    int dayOfWeek = 0;  // 0 = Sunday .. 6 = Saturday
};

TDate today();

// Replaces the clock until called again with an empty function.
void setClockForTesting(std::function<TDate()> clock);

}  // namespace platform
