// Buffered, byte-exact line reader for scripts.
#include "platform/TextFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/Errors.h"

namespace platform {
namespace {
constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kCtrlZ = '\x1a';
constexpr std::size_t kBufferSize = 64 * 1024;
// What one tryReadLine() reads at most: a few milliseconds, so that a line
// of hundreds of megabytes lets the event loop in between.
constexpr std::size_t kShare = std::size_t(16) << 20;
}  // namespace

TTextFile::~TTextFile() {
    close();
}

bool TTextFile::open(const std::string& path) {
    close();
    path_ = path;
    // O_NONBLOCK: a fifo opens without waiting for a writer, and a read of
    // a pipe or device never holds the run where a signal cannot end it.
    TFd fd(retry([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }));
    if (!fd.valid()) {
        error_ = errno;
        return false;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error_ = EISDIR;
        return false;
    }
    regular_ = S_ISREG(st.st_mode);
    fd_ = std::move(fd);
    error_ = 0;
    buf_.resize(kBufferSize);
    return true;
}

void TTextFile::close() {
    fd_.reset();
    forget();
    pending_.shrink_to_fit();  // a long line of the run before is let go
}

void TTextFile::forget() {
    pos_ = len_ = 0;
    pending_.clear();
    skipLf_ = atEnd_ = ctrlZ_ = false;
}

void TTextFile::fail(const char* what, int code) {
    error_ = code;
    throw EInOutError(std::string(what) + " " + path_ + ": " + systemMessage(code), code);
}

void TTextFile::failTooLong() {
    error_ = EFBIG;
    throw EInOutError("Can not read " + path_ + ": a line is longer than " +
                          std::to_string(longestLine_) + " bytes",
                      EFBIG);
}

TTextFile::TFill TTextFile::fill() {
    if (!fd_.valid() || atEnd_) return TFill::End;
    if (!regular_) {
        // A fifo that no writer has opened yet reads as its end; poll tells
        // it apart, as it reports nothing until a writer has come.
        pollfd p{fd_.get(), POLLIN, 0};
        if (retry([&] { return ::poll(&p, 1, 0); }) == 0) return TFill::Wait;
    }
    const ssize_t n = retry([&] { return ::read(fd_.get(), buf_.data(), buf_.size()); });
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return TFill::Wait;
    if (n < 0) fail("Can not read", errno);
    pos_ = 0;
    len_ = std::size_t(n);
    if (n == 0) {
        atEnd_ = true;
        return TFill::End;
    }
    return TFill::Data;
}

TTextFile::TRead TTextFile::endOfText(std::string& line) {
    // A last line without a CR is a line all the same.
    if (pending_.empty()) return TRead::End;
    line.swap(pending_);
    pending_.clear();
    return TRead::Line;
}

TTextFile::TRead TTextFile::tryReadLine(std::string& line) {
    line.clear();
    std::size_t share = kShare;
    for (;;) {
        if (!fd_.valid() || ctrlZ_) return endOfText(line);
        if (pos_ == len_) {
            const TFill f = fill();
            if (f == TFill::Wait) return TRead::Wait;
            if (f == TFill::End) return endOfText(line);
        }
        if (skipLf_) {
            skipLf_ = false;
            if (buf_[pos_] == kLF) ++pos_;
            continue;
        }
        const char* start = buf_.data() + pos_;
        const char* end = buf_.data() + len_;
        // The first CR or Ctrl-Z: two memchr over the line beat a byte loop.
        auto* cr = static_cast<const char*>(std::memchr(start, kCR, std::size_t(end - start)));
        const char* limit = cr ? cr : end;
        auto* z = static_cast<const char*>(std::memchr(start, kCtrlZ, std::size_t(limit - start)));
        const char* stop = z ? z : limit;
        const auto taken = std::size_t(stop - start);
        if (taken > longestLine_ - pending_.size()) failTooLong();
        if (pending_.empty() && stop != end && *stop == kCR) {
            // The common line, whole in the buffer: straight into the
            // caller's string, whose room a jump's scan reuses line by line.
            line.assign(start, stop);
            pos_ += taken + 1;
            if (pos_ < len_) {
                if (buf_[pos_] == kLF) ++pos_;
            } else {
                skipLf_ = true;
            }
            return TRead::Line;
        }
        pending_.append(start, stop);
        pos_ += taken;
        if (stop == end) {
            if (taken >= share) return TRead::Wait;
            share -= taken;
            continue;
        }
        if (*stop == kCtrlZ) {
            ctrlZ_ = true;
            return endOfText(line);
        }
        ++pos_;  // the CR
        if (pos_ < len_) {
            if (buf_[pos_] == kLF) ++pos_;
        } else {
            skipLf_ = true;
        }
        line.swap(pending_);
        pending_.clear();
        return TRead::Line;
    }
}

bool TTextFile::eof() {
    if (!pending_.empty()) return false;
    for (;;) {
        if (!fd_.valid() || ctrlZ_) return true;
        if (pos_ == len_) {
            const TFill f = fill();
            if (f == TFill::Wait) return false;
            if (f == TFill::End) return true;
        }
        if (skipLf_) {
            skipLf_ = false;
            if (buf_[pos_] == kLF) ++pos_;
            continue;
        }
        if (buf_[pos_] == kCtrlZ) ctrlZ_ = true;
        return ctrlZ_;
    }
}

std::string TTextFile::readLine() {
    std::string line;
    readLine(line);
    return line;
}

void TTextFile::readLine(std::string& line) {
    for (;;) {
        const TRead r = tryReadLine(line);
        if (r != TRead::Wait) return;  // at the end `line` is empty
        pollfd p{fd_.get(), POLLIN, 0};
        retry([&] { return ::poll(&p, 1, -1); });
    }
}

bool TTextFile::firstLineHoldsLf() {
    if (!fd_.valid() || !regular_) return false;
    std::vector<char> buf(kBufferSize);
    for (off_t at = 0; std::size_t(at) <= longestLine_;) {
        const ssize_t n = retry([&] { return ::pread(fd_.get(), buf.data(), buf.size(), at); });
        if (n < 0) fail("Can not read", errno);
        if (n == 0) return false;
        // The first of the three, each memchr over what is left before the
        // one found so far.
        const char* first = buf.data() + n;
        for (char c : {kCR, kCtrlZ, kLF})
            if (auto* hit = static_cast<const char*>(
                    std::memchr(buf.data(), c, std::size_t(first - buf.data()))))
                first = hit;
        if (first != buf.data() + n) return *first == kLF;
        at += n;
    }
    return false;
}

void TTextFile::rewind() {
    if (!fd_.valid()) return;
    if (::lseek(fd_.get(), 0, SEEK_SET) < 0) fail("Can not rewind", errno);
    forget();
}

}  // namespace platform
