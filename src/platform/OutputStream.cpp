// Whole writes, lines gathered until the event loop is idle.
#include "platform/OutputStream.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <utility>

namespace platform {
namespace {
constexpr std::size_t kGatherLimit = 64 * 1024;
constexpr std::size_t kGatheredBytes = 2 * kGatherLimit;
// What waits for a failing descriptor, besides the rest of the write that
// failed: a disk full for minutes must not fill the memory instead.
constexpr std::size_t kUnwrittenLimit = 4 * kGatherLimit;
constexpr std::size_t kSliceBytes = 1024 * 1024;
}  // namespace

TOutputStream::TOutputStream(int fd) : fd_(fd), idle_(std::make_unique<QObject>()) {}

TOutputStream::TOutputStream(TFd owned) : TOutputStream(owned.get()) {
    owned_ = std::move(owned);
}

TOutputStream::~TOutputStream() {
    flush();
}

std::unique_ptr<TOutputStream> TOutputStream::openAppend(const std::string& path, int& error) {
    TFd fd(retry(
        [&] { return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644); }));
    if (!fd.valid()) {
        error = errno;
        return nullptr;
    }
    return std::unique_ptr<TOutputStream>(new TOutputStream(std::move(fd)));
}

std::unique_ptr<TOutputStream> TOutputStream::create(const std::string& path, int& error) {
    TFd fd(retry(
        [&] { return ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0644); }));
    if (!fd.valid()) {
        error = errno;
        return nullptr;
    }
    return std::unique_ptr<TOutputStream>(new TOutputStream(std::move(fd)));
}

bool TOutputStream::isTerminal() const {
    return ::isatty(fd_) == 1;
}

void TOutputStream::flush() {
    if (gathered_.empty() && unwritten_.empty()) return;
    std::string bytes;
    bytes.swap(gathered_);
    writeNow(bytes);
    // The memory goes back for the next lines: a block this size, freed and
    // taken again at every flush, costs its page faults every time.
    bytes.clear();
    if (gathered_.empty()) gathered_.swap(bytes);
}

void TOutputStream::write(std::string_view bytes) {
    if (tied_) tied_->flush();
    flush();
    writeNow(bytes);
}

int TOutputStream::send(std::string_view bytes, std::size_t& sent) {
    sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += std::size_t(n);
        } else if (n == 0) {
            return EIO;  // no progress and no reason: stop rather than spin
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A descriptor someone set to O_NONBLOCK (a shared pipe, a
            // terminal) with a slow reader: it is full, not gone.
            pollfd writable{fd_, POLLOUT, 0};
            if (retry([&] { return ::poll(&writable, 1, -1); }) < 0) return errno;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

void TOutputStream::writeNow(std::string_view bytes) {
    if (broken_) return;  // the log window still has it
    if (!unwritten_.empty()) {
        if (unwritten_.size() + bytes.size() <= kUnwrittenLimit)
            unwritten_.append(bytes);
        else if (!bytes.empty())
            lost_ = true;
        bytes = unwritten_;
    }
    std::size_t sent = 0;
    const int error = send(bytes, sent);
    std::string rest(bytes.substr(sent));
    unwritten_.swap(rest);
    if (error == 0) return;
    if (error == EPIPE) {
        broken_ = true;
        unwritten_.clear();
        return;
    }
    if (!failed_) {
        failed_ = true;
        if (onFirstFailure_) onFirstFailure_(error);
    }
}

void TOutputStream::writePiece(std::string_view head, std::string_view line, bool endsLine) {
    if (broken_) return;
    if (tied_) tied_->flush();
    if (line.size() >= kGatherLimit) {
        // A long line goes out from where it is, in slices: gathering would
        // copy it, and the kernel takes one huge write several times slower
        // than the same bytes in slices.
        flush();
        writeNow(head);
        for (std::size_t at = 0; at < line.size(); at += kSliceBytes)
            writeNow(line.substr(at, kSliceBytes));
        if (endsLine) writeNow("\n");
        return;
    }
    // What gathers stays under twice the limit, lines short of it added to
    // less than it: one block of that size, taken once, holds them, where a
    // block grown by doubling would leave its smaller copies in the heap.
    // Only the pages that lines reach are ever touched.
    if (gathered_.capacity() < kGatheredBytes) gathered_.reserve(kGatheredBytes);
    gathered_.append(head);
    gathered_.append(line);
    if (endsLine) gathered_ += '\n';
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
