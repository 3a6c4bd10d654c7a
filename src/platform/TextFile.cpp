// Buffered, byte-exact line reader for scripts.
#include "platform/TextFile.h"

#include <fcntl.h>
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
}  // namespace

TTextFile::~TTextFile() {
    close();
}

bool TTextFile::open(const std::string& path) {
    close();
    path_ = path;
    TFd fd(retry([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
    if (!fd.valid()) {
        error_ = errno;
        return false;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error_ = EISDIR;
        return false;
    }
    fd_ = std::move(fd);
    error_ = 0;
    buf_.resize(kBufferSize);
    pos_ = len_ = 0;
    ctrlZ_ = false;
    return true;
}

void TTextFile::close() {
    fd_.reset();
    pos_ = len_ = 0;
    ctrlZ_ = false;
}

void TTextFile::fail(const char* what, int code) {
    error_ = code;
    throw EInOutError(std::string(what) + " " + path_ + ": " + systemMessage(code), code);
}

bool TTextFile::fill() {
    if (!fd_.valid()) return false;
    const ssize_t n = retry([&] { return ::read(fd_.get(), buf_.data(), buf_.size()); });
    if (n < 0) fail("Can not read", errno);
    pos_ = 0;
    len_ = std::size_t(n);
    return n > 0;
}

bool TTextFile::eof() {
    if (!fd_.valid() || ctrlZ_) return true;
    if (pos_ == len_ && !fill()) return true;
    if (buf_[pos_] == kCtrlZ) ctrlZ_ = true;
    return ctrlZ_;
}

std::string TTextFile::readLine() {
    std::string line;
    readLine(line);
    return line;
}

void TTextFile::readLine(std::string& line) {
    line.clear();
    if (!fd_.valid() || ctrlZ_) return;
    for (;;) {
        if (pos_ == len_ && !fill()) return;
        const char* start = buf_.data() + pos_;
        const char* end = buf_.data() + len_;
        // The first CR or Ctrl-Z: two memchr over the line beat a byte loop.
        auto* cr = static_cast<const char*>(std::memchr(start, kCR, std::size_t(end - start)));
        const char* limit = cr ? cr : end;
        auto* z = static_cast<const char*>(std::memchr(start, kCtrlZ, std::size_t(limit - start)));
        const char* stop = z ? z : limit;
        line.append(start, stop);
        pos_ += std::size_t(stop - start);
        if (stop == end) continue;
        if (*stop == kCtrlZ) {
            ctrlZ_ = true;
            return;
        }
        ++pos_;  // the CR
        if (pos_ == len_ && !fill()) return;
        if (buf_[pos_] == kLF) ++pos_;
        return;
    }
}

void TTextFile::rewind() {
    if (!fd_.valid()) return;
    if (::lseek(fd_.get(), 0, SEEK_SET) < 0) fail("Can not rewind", errno);
    pos_ = len_ = 0;
    ctrlZ_ = false;
}

}  // namespace platform
