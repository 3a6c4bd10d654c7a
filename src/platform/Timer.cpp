// TTimer over QTimer.
#include "platform/Timer.h"

#include <algorithm>
#include <limits>

namespace platform {
namespace {
// QTimer takes a signed int of milliseconds; longer intervals are waited out
// in pieces towards a deadline so that they still tick on time.
constexpr std::int64_t kLongestPiece = std::numeric_limits<int>::max() / 2;
}  // namespace

TTimer::TTimer(QObject* parent) : QObject(parent) {
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &TTimer::fire);
}

void TTimer::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    arm();
}

void TTimer::setInterval(std::uint32_t ms) {
    if (ms == interval_) return;
    interval_ = ms;
    arm();
}

// For a long interval this is the time to the deadline, not to the end of the current piece, and 0
// when the deadline has passed but fire() has not run.
std::int64_t TTimer::remainingTime() const {
    if (!timer_.isActive()) return -1;
    return timer_.isSingleShot() ? std::max<std::int64_t>(due_.remainingTime(), 0)
                                 : timer_.remainingTime();
}

// Starts the count afresh, so a changed interval runs in full from now. Up to kLongestPiece the
// QTimer repeats by itself; beyond it single shots lead to due_, and that mode is what fire()
// tells the two apart by. An interval of 3000000000 ms takes two pieces of 1073741823 and a last
// one of about 852516354.
void TTimer::arm() {
    timer_.stop();
    if (!enabled_ || interval_ == 0) return;
    if (interval_ <= kLongestPiece) {
        timer_.setSingleShot(false);
        timer_.start(int(interval_));
        return;
    }
    due_ = QDeadlineTimer(std::int64_t(interval_), Qt::PreciseTimer);
    timer_.setSingleShot(true);
    timer_.start(int(std::min<std::int64_t>(due_.remainingTime(), kLongestPiece)));
}

void TTimer::fire() {
    if (timer_.isSingleShot()) {
        std::int64_t left = due_.remainingTime();
        if (left > 0) {
            timer_.start(int(std::min<std::int64_t>(left, kLongestPiece)));
            return;
        }
        // The next round is armed before OnTimer is emitted, so a slot that disables the timer or
        // changes its interval has the last word.
        due_ = QDeadlineTimer(std::int64_t(interval_), Qt::PreciseTimer);
        timer_.start(int(std::min<std::int64_t>(due_.remainingTime(), kLongestPiece)));
    }
    emit OnTimer();
}

}  // namespace platform
