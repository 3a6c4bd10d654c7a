// Waits that signals can cut short.
#include "platform/Interrupt.h"

#include <poll.h>

#include <atomic>
#include <cerrno>

#include "platform/Retry.h"

namespace platform {
namespace {
std::atomic<int> gInterruptFd{-1};
}  // namespace

void setInterruptFd(int fd) {
    gInterruptFd = fd;
}

int interruptFd() {
    return gInterruptFd;
}

bool waitReady(int fd, short events) {
    pollfd fds[2] = {{fd, events, 0}, {gInterruptFd, POLLIN, 0}};
    const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
    for (;;) {
        // A handler interrupts poll even with SA_RESTART; by then the byte
        // it wrote is in the pipe, which the next round sees.
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (count == 2 && fds[1].revents != 0) {
            errno = EINTR;
            return false;
        }
        if (fds[0].revents != 0) return true;
    }
}

}  // namespace platform
