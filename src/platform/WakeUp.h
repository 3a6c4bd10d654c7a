// A wake-up from any thread for the thread that made it: `onWake` runs in
// that thread's event loop once after one or more wake() calls.
#pragma once

#include <QObject>
#include <functional>

#include "platform/Fd.h"

class QSocketNotifier;

namespace platform {

class TWakeUp : public QObject {
public:
    explicit TWakeUp(std::function<void()> onWake, QObject* parent = nullptr);
    ~TWakeUp() override;
    TWakeUp(const TWakeUp&) = delete;
    TWakeUp& operator=(const TWakeUp&) = delete;

    // From any thread; never blocks.
    void wake();

private:
    TFd fd_;
    QSocketNotifier* notifier_;  // a child
    std::function<void()> onWake_;
};

}  // namespace platform
