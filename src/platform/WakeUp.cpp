// Eventfds: one watched by the event loop, one polled by a worker.
#include "platform/WakeUp.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstdint>

namespace platform {

TWakeUp::TWakeUp(std::function<void()> onWake, QObject* parent)
    : QObject(parent),
      fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      notifier_(nullptr),
      onWake_(std::move(onWake)) {
    if (!fd_.valid()) return;
    notifier_ = new QSocketNotifier(fd_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        std::uint64_t count = 0;
        retry([&] { return ::read(fd_.get(), &count, sizeof count); });
        onWake_();
    });
}

TWakeUp::~TWakeUp() {
    // Before the descriptor it watches is closed.
    delete notifier_;
}

void TWakeUp::wake() {
    if (!fd_.valid()) return;
    const std::uint64_t one = 1;
    // EAGAIN: the counter is full of wake-ups not yet taken, which is enough.
    retry([&] { return ::write(fd_.get(), &one, sizeof one); });
}

TSignalFd::TSignalFd() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void TSignalFd::raise() {
    if (!fd_.valid()) return;
    const std::uint64_t one = 1;
    retry([&] { return ::write(fd_.get(), &one, sizeof one); });
}

}  // namespace platform
