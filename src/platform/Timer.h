// A timer with the semantics scripts rely on: Enabled and Interval are plain
// properties, an interval of 0 never ticks, and setting the interval it
// already has (or enabling it while enabled) leaves a running count alone.
#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>

namespace platform {

class TTimer : public QObject {
    Q_OBJECT
public:
    explicit TTimer(QObject* parent = nullptr);

    bool Enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    std::uint32_t Interval() const { return interval_; }
    void setInterval(std::uint32_t ms);
    // Milliseconds to the next tick; -1 while the timer does not run.
    std::int64_t remainingTime() const;

signals:
    void OnTimer();

private:
    void arm();
    void fire();

    QTimer timer_;
    QDeadlineTimer due_;  // the next tick, for intervals past QTimer's range
    bool enabled_ = false;
    std::uint32_t interval_ = 1000;
};

}  // namespace platform
