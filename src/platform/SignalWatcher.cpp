// Self-pipe signal handling.
#include "platform/SignalWatcher.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

#include "platform/Interrupt.h"

namespace platform {
namespace {
// The watcher's write end, for the handler, which can reach nothing else.
int gWriteEnd = -1;
constexpr int kWatched[] = {SIGINT, SIGTERM, SIGUSR1};

sigset_t watchedSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kWatched) sigaddset(&set, s);
    return set;
}

extern "C" void onSignal(int signo) {
    int saved = errno;
    unsigned char b = static_cast<unsigned char>(signo);
    [[maybe_unused]] ssize_t n = ::write(gWriteEnd, &b, 1);
    errno = saved;
}
}  // namespace

void TSignalWatcher::holdSignals() {
    const sigset_t set = watchedSet();
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

TSignalWatcher::TSignalWatcher(QObject* parent) : QObject(parent) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        // No handlers: the signals act as they would have without us.
        const sigset_t set = watchedSet();
        ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
        return;
    }
    readEnd_.reset(fds[0]);
    writeEnd_.reset(fds[1]);
    gWriteEnd = writeEnd_.get();
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_.get(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TSignalWatcher::drain);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : kWatched) ::sigaction(s, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    setInterruptFd(readEnd_.get());
    // What came while the signals were held is handled now, into the pipe.
    const sigset_t set = watchedSet();
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

TSignalWatcher::~TSignalWatcher() {
    for (int s : kWatched) ::signal(s, SIG_DFL);
    gWriteEnd = -1;
    setInterruptFd(-1);
    // Before the descriptor it watches is closed.
    notifier_.reset();
}

void TSignalWatcher::drain() {
    unsigned char buf[64];
    ssize_t n;
    while ((n = retry([&] { return ::read(readEnd_.get(), buf, sizeof buf); })) > 0)
        for (ssize_t i = 0; i < n; ++i) emit raised(buf[i]);
}

}  // namespace platform
