// Unbuffered, EINTR-safe writes.
#include "platform/OutputStream.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

TOutputStream::~TOutputStream() {
    if (owned_ && fd_ >= 0) ::close(fd_);
}

std::unique_ptr<TOutputStream> TOutputStream::openAppend(const std::string& path, int& error) {
    int fd;
    do fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    return std::unique_ptr<TOutputStream>(new TOutputStream(fd, true));
}

bool TOutputStream::isTerminal() const {
    return ::isatty(fd_) == 1;
}

void TOutputStream::write(std::string_view bytes) {
    while (!bytes.empty() && !broken_) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            broken_ = true;  // EPIPE, full disk: the log window still has it
            return;
        }
        bytes.remove_prefix(std::size_t(n));
    }
}

void TOutputStream::writeLine(std::string_view line) {
    // One writev, so that a reader mostly sees a line with its end; what a
    // short write leaves, line bytes or the end itself, goes out after it.
    iovec parts[2] = {{const_cast<char*>(line.data()), line.size()}, {const_cast<char*>("\n"), 1}};
    ssize_t n;
    do n = broken_ ? -1 : ::writev(fd_, parts, 2);
    while (n < 0 && errno == EINTR && !broken_);
    if (broken_) return;
    if (n < 0) {
        broken_ = true;
        return;
    }
    const std::size_t done = std::size_t(n);
    if (done < line.size()) write(line.substr(done));
    if (done < line.size() + 1) write("\n");
}

TOutputStream& standardOutput() {
    static TOutputStream out(1);
    return out;
}

TOutputStream& standardError() {
    static TOutputStream err(2);
    return err;
}

}  // namespace platform
