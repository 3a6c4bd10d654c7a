// Descriptors with an owner, and writes that finish what they start.
#pragma once

#include <cstddef>

#include "platform/Retry.h"

namespace platform {

// The owner of one descriptor, which it closes when it goes; -1 is none.
class TFd {
public:
    TFd() = default;
    explicit TFd(int fd) : fd_(fd) {}
    ~TFd() { reset(); }
    TFd(TFd&& other) noexcept : fd_(other.release()) {}
    TFd& operator=(TFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Gives the descriptor up unclosed.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held and holds `fd`. errno is kept, so that an
    // owner going out of scope cannot overwrite the reason its caller is
    // about to read; a failed close is not reported here.
    void reset(int fd = -1);
    // Closes now, for the callers that must know whether the last writes
    // reached the file (NFS reports them only here): 0 or an errno value.
    int close();

private:
    int fd_ = -1;
};

// Writes all `count` bytes, resuming after short writes and signals: 0 or
// an errno value.
int writeAll(int fd, const char* bytes, std::size_t count);

}  // namespace platform
