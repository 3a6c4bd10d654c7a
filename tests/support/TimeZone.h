// Local time for a test: the process's time zone set to a POSIX TZ rule,
// which needs no zone files, and moments written as UTC.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/Clock.h"

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* rule) {
        if (const char* old = ::getenv("TZ")) before_ = old;
        ::setenv("TZ", rule, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (before_)
            ::setenv("TZ", before_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> before_;
};

// Berlin's rule: CET, and CEST from the last Sunday of March, 01:00 UTC, to
// the last Sunday of October.
inline constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

// The moment `day` at hh:mm:ss.mmm UTC.
inline platform::TInstant utc(std::chrono::year_month_day day, int hours, int minutes, int seconds,
                              int millis) {
    using namespace std::chrono;
    return sys_days{day} + milliseconds(((hours * 60 + minutes) * 60 + seconds) * 1000 + millis);
}
