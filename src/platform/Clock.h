// Today's local date and the moment now, behind an interface so that tests
// can fix both.
#pragma once

#include <chrono>
#include <string>

namespace platform {

struct TDate {
    int year = 0;       // in full, e.g. 2024
    int month = 0;      // 1..12
    int day = 0;        // 1..31
    int dayOfWeek = 0;  // 0 = Sunday .. 6 = Saturday
};

// A moment on the wall clock, to the millisecond.
using TInstant = std::chrono::sys_time<std::chrono::milliseconds>;

class TClock {
public:
    virtual ~TClock() = default;
    virtual TDate today() const = 0;
    virtual TInstant now() const = 0;
    // A time that never goes back when the wall clock is set, for the
    // length of a piece of work: only differences mean anything.
    virtual std::chrono::milliseconds monotonic() const = 0;
};

// The system's clock in local time.
class TSystemClock : public TClock {
public:
    TDate today() const override;
    TInstant now() const override;
    std::chrono::milliseconds monotonic() const override;
};

const TSystemClock& systemClock();

// A clock that gives the day and the moment it was set to, each apart: a
// test of the date needs no time zone.
class TFixedClock : public TClock {
public:
    explicit TFixedClock(TDate date, TInstant instant = {}) : date_(date), instant_(instant) {}
    TDate today() const override { return date_; }
    TInstant now() const override { return instant_; }
    // Moves with the moment set, so that a test times work by setting it.
    std::chrono::milliseconds monotonic() const override { return instant_.time_since_epoch(); }
    void set(TDate date) { date_ = date; }
    void set(TInstant instant) { instant_ = instant; }

private:
    TDate date_;
    TInstant instant_;
};

// `instant` in the local time zone (TZ, or the system's) as ISO 8601 with
// milliseconds: "2026-12-20T14:03:07.123", always 23 bytes.
std::string localTimeStamp(TInstant instant);

}  // namespace platform
