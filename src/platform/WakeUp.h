// Wake-ups across threads: for a thread's event loop, and for a thread
// that blocks in poll().
#pragma once

#include <QObject>
#include <functional>

#include "platform/Fd.h"

class QSocketNotifier;

namespace platform {

// From any thread, for the thread that made it: `onWake` runs in that
// thread's event loop once after one or more wake() calls.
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

// A flag that any thread raises and a thread blocked in poll() on fd()
// hears at once, so that it need not wake now and then to look. Without
// a descriptor (none left), fd() is -1 and raising does nothing.
class TSignalFd {
public:
    TSignalFd();
    int fd() const { return fd_.get(); }
    // From any thread; never blocks. It stays raised.
    void raise();

private:
    TFd fd_;
};

}  // namespace platform
