// Today's local date, behind an interface so that tests can fix the day.
#pragma once

namespace platform {

struct TDate {
    int year = 0;       // in full, e.g. 2024
    int month = 0;      // 1..12
    int day = 0;        // 1..31
    int dayOfWeek = 0;  // 0 = Sunday .. 6 = Saturday
};

class TClock {
public:
    virtual ~TClock() = default;
    virtual TDate today() const = 0;
};

// The system's clock in local time.
class TSystemClock : public TClock {
public:
    TDate today() const override;
};

const TSystemClock& systemClock();

// A clock that gives the day it was set to.
class TFixedClock : public TClock {
public:
    explicit TFixedClock(TDate date) : date_(date) {}
    TDate today() const override { return date_; }
    void set(TDate date) { date_ = date; }

private:
    TDate date_;
};

}  // namespace platform
