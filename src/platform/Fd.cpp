// Closing and writing on descriptors.
#include "platform/Fd.h"

#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// Linux frees the descriptor even when close() reports EINTR, so that is not
// a failure and is never retried: a retry could close a descriptor another
// thread has just been given.
int closeError(int fd) {
    if (::close(fd) == 0 || errno == EINTR) return 0;
    return errno;
}

}  // namespace

void TFd::reset(int fd) {
    if (fd == fd_) return;
    if (fd_ >= 0) {
        const int saved = errno;
        ::close(fd_);
        errno = saved;
    }
    fd_ = fd;
}

int TFd::close() {
    const int fd = release();
    return fd >= 0 ? closeError(fd) : 0;
}

int writeAll(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t n = retry([&] { return ::write(fd, bytes, count); });
        if (n < 0) return errno;
        if (n == 0) return EIO;  // no progress and no reason: stop rather than spin
        bytes += n;
        count -= std::size_t(n);
    }
    return 0;
}

}  // namespace platform
