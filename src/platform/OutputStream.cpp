// EINTR-safe writes, lines gathered until the event loop is idle.
#include "platform/OutputStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <cerrno>

namespace platform {
namespace {
constexpr std::size_t kGatherLimit = 64 * 1024;
}  // namespace

TOutputStream::TOutputStream(int fd) : TOutputStream(fd, false) {}

TOutputStream::TOutputStream(int fd, bool owned)
    : fd_(fd), owned_(owned), idle_(std::make_unique<QObject>()) {}

TOutputStream::~TOutputStream() {
    flush();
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

std::unique_ptr<TOutputStream> TOutputStream::create(const std::string& path, int& error) {
    int fd;
    do fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0644);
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

void TOutputStream::flush() {
    if (gathered_.empty()) return;
    std::string bytes;
    bytes.swap(gathered_);
    writeNow(bytes);
}

void TOutputStream::write(std::string_view bytes) {
    if (tied_) tied_->flush();
    flush();
    writeNow(bytes);
}

void TOutputStream::writeNow(std::string_view bytes) {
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
    if (broken_) return;
    if (tied_) tied_->flush();
    gathered_.append(line);
    gathered_ += '\n';
    const QCoreApplication* app = QCoreApplication::instance();
    // Without an event loop of our thread to be idle in, nothing would
    // send what gathers.
    if (gathered_.size() >= kGatherLimit || !app || QThread::currentThread() != app->thread()) {
        flush();
        return;
    }
    if (flushQueued_) return;
    flushQueued_ = true;
    QTimer::singleShot(0, idle_.get(), [this] {
        flushQueued_ = false;
        flush();
    });
}

TOutputStream& standardOutput() {
    static TOutputStream out(1);
    return out;
}

TOutputStream& standardError() {
    static TOutputStream err(2);
    err.tie(&standardOutput());
    return err;
}

}  // namespace platform
