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
    ends_ = TEnds::Undecided;
    skipLf_ = crHeld_ = atEnd_ = ctrlZ_ = false;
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

void TTextFile::keep(const char* from, const char* to) {
    if (std::size_t(to - from) > longestLine_ - pending_.size()) failTooLong();
    pending_.append(from, to);
}

TTextFile::TRead TTextFile::endOfText(std::string& line) {
    // A CR that waited for an LF found none: it is the line's last byte.
    if (std::exchange(crHeld_, false)) keep(&kCR, &kCR + 1);
    // A last line without a line end is a line all the same.
    if (pending_.empty()) return TRead::End;
    line.swap(pending_);
    pending_.clear();
    return TRead::Line;
}

const char* TTextFile::lineEnd(const char* start, const char* end) {
    // The first line end or Ctrl-Z: a memchr for each beats a byte loop.
    // Until the first line end has decided, both CR and LF are looked for.
    auto find = [start](const char* to, char c) {
        auto* hit = static_cast<const char*>(std::memchr(start, c, std::size_t(to - start)));
        return hit ? hit : to;
    };
    const char* stop = end;
    if (ends_ != TEnds::Lf) stop = find(stop, kCR);
    if (ends_ != TEnds::Cr) stop = find(stop, kLF);
    return find(stop, kCtrlZ);
}

TTextFile::TRead TTextFile::tryReadLine(std::string& line) {
    line.clear();
    std::size_t share = kShare;
    auto skipLfAfterCr = [this] {
        if (pos_ < len_) {
            if (buf_[pos_] == kLF) ++pos_;
        } else {
            skipLf_ = true;
        }
    };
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
        if (std::exchange(crHeld_, false)) {
            if (buf_[pos_] == kLF) {
                ++pos_;
                line.swap(pending_);
                pending_.clear();
                return TRead::Line;
            }
            keep(&kCR, &kCR + 1);  // a CR alone stays in its line
        }
        const char* start = buf_.data() + pos_;
        const char* end = buf_.data() + len_;
        const char* stop = lineEnd(start, end);
        const bool ctrlZ = stop != end && *stop == kCtrlZ;
        const bool lineEnds = stop != end && !ctrlZ;
        if (lineEnds && ends_ == TEnds::Undecided) ends_ = *stop == kCR ? TEnds::Cr : TEnds::Lf;
        // With LF ends, a CR right before the LF belongs to the line end; a
        // CR that ends the buffer waits for the next byte to tell.
        const bool crBeforeLf = ends_ == TEnds::Lf && !ctrlZ && stop != start && stop[-1] == kCR;
        const char* last = crBeforeLf ? stop - 1 : stop;
        const auto taken = std::size_t(stop - start);
        if (pending_.empty() && lineEnds) {
            // The common line, whole in the buffer: straight into the
            // caller's string, whose room a jump's scan reuses line by line.
            if (std::size_t(last - start) > longestLine_) failTooLong();
            line.assign(start, last);
            pos_ += taken + 1;
            if (*stop == kCR) skipLfAfterCr();
            return TRead::Line;
        }
        keep(start, last);
        pos_ += taken;
        if (stop == end) {
            crHeld_ = crBeforeLf;
            if (taken >= share) return TRead::Wait;
            share -= taken;
            continue;
        }
        if (ctrlZ) {
            ctrlZ_ = true;
            return endOfText(line);
        }
        ++pos_;  // the CR or LF
        if (*stop == kCR) skipLfAfterCr();
        line.swap(pending_);
        pending_.clear();
        return TRead::Line;
    }
}

bool TTextFile::eof() {
    if (!pending_.empty() || crHeld_) return false;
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

void TTextFile::rewind() {
    if (!fd_.valid()) return;
    if (::lseek(fd_.get(), 0, SEEK_SET) < 0) fail("Can not rewind", errno);
    forget();
}

}  // namespace platform
