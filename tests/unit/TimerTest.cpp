// TTimer keeps a running count when nothing changes.
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "platform/Timer.h"

namespace {

// Runs a nested event loop, because Qt timers fire only while events are processed; a plain sleep
// would leave them silent.
void letTimePass(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(Timer, AnEqualIntervalKeepsTheRunningCount) {
    platform::TTimer t;
    t.setInterval(60000);
    t.setEnabled(true);
    letTimePass(50);
    t.setInterval(60000);
    t.setEnabled(true);
    // A restarted count would be back near 60000. The limit asks for 40 of the 50 ms, which leaves
    // room for timer rounding.
    EXPECT_LT(t.remainingTime(), 60000 - 40);
    t.setInterval(120000);  // another interval restarts the count
    EXPECT_GT(t.remainingTime(), 60000);
}

TEST(Timer, ZeroNeverTicksAndDisabledDoesNotRun) {
    platform::TTimer t;
    int ticks = 0;
    QObject::connect(&t, &platform::TTimer::OnTimer, [&] { ++ticks; });
    EXPECT_EQ(t.remainingTime(), -1);
    t.setInterval(0);
    t.setEnabled(true);
    EXPECT_EQ(t.remainingTime(), -1);
    letTimePass(30);
    EXPECT_EQ(ticks, 0);
    // The timer is still enabled, so a nonzero interval is enough to start it.
    t.setInterval(5);
    letTimePass(40);
    EXPECT_GT(ticks, 0);
    t.setEnabled(false);
    EXPECT_EQ(t.remainingTime(), -1);
}

TEST(Timer, IntervalsBeyondQTimersRangeAreKept) {
    platform::TTimer t;
    t.setInterval(4000000000u);  // 46 days, past a signed int of milliseconds
    t.setEnabled(true);
    // The margin is 1000 seconds, so a slow run cannot fail it, while a value cut to int range
    // would.
    EXPECT_GT(t.remainingTime(), std::int64_t(3999000000));
    EXPECT_EQ(t.Interval(), 4000000000u);
}

}  // namespace
