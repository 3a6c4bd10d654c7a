// An eventfd watched by the event loop.
#include "platform/WakeUp.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>

namespace platform {

TWakeUp::TWakeUp(std::function<void()> onWake, QObject* parent)
    : QObject(parent),
      fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      notifier_(nullptr),
      onWake_(std::move(onWake)) {
    if (fd_ < 0) return;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        std::uint64_t count = 0;
        while (::read(fd_, &count, sizeof count) < 0 && errno == EINTR) {
        }
        onWake_();
    });
}

TWakeUp::~TWakeUp() {
    delete notifier_;
    if (fd_ >= 0) ::close(fd_);
}

void TWakeUp::wake() {
    const std::uint64_t one = 1;
    // EAGAIN: the counter is full of wake-ups not yet taken, which is enough.
    while (fd_ >= 0 && ::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

}  // namespace platform
