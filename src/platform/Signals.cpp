// Self-pipe signal handling.
#include "platform/Signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace platform {
namespace {
// Carries signals from a handler, where little may be called, to the event loop. The handler
// writes the signal's number as one byte into the pipe; the notifier sees the read end become
// readable and drain() emits raised() for each byte. The pipe is global because a handler is given
// no object, so watchers would share it.
int gPipe[2] = {-1, -1};
constexpr int kWatched[] = {SIGINT, SIGTERM, SIGUSR1};

extern "C" void onSignal(int signo) {
    int saved = errno;
    unsigned char b = static_cast<unsigned char>(signo);
    // The end is non-blocking: when the pipe is full the byte is dropped and the handler still
    // returns at once.
    [[maybe_unused]] ssize_t n = ::write(gPipe[1], &b, 1);
    errno = saved;
}
}  // namespace

TSignalWatcher::TSignalWatcher(QObject* parent) : QObject(parent) {
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TSignalWatcher::drain);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : kWatched) ::sigaction(s, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

TSignalWatcher::~TSignalWatcher() {
    // The handlers go first, so that none writes to a closed descriptor, then the notifier, before
    // the descriptor it watches.
    for (int s : kWatched) ::signal(s, SIG_DFL);
    notifier_.reset();
    for (int& fd : gPipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void TSignalWatcher::drain() {
    unsigned char buf[64];
    ssize_t n;
    while ((n = ::read(gPipe[0], buf, sizeof buf)) > 0)
        for (ssize_t i = 0; i < n; ++i) emit raised(buf[i]);
}

}  // namespace platform
