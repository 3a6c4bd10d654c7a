// A byte sink on a descriptor (standard output, a log file); a reader that
// went away is not an error of ours. Lines are gathered and go out together
// once the event loop is idle (or 64 KiB have gathered): a run that logs ten
// thousand lines within one command makes a few writes, not ten thousand,
// and a reader still sees each line as soon as the program waits.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/Fd.h"

class QObject;

namespace platform {

class TOutputStream {
public:
    explicit TOutputStream(int fd);
    ~TOutputStream();
    TOutputStream(const TOutputStream&) = delete;
    TOutputStream& operator=(const TOutputStream&) = delete;

    // Opens FILE for appending, created when missing; empty on failure,
    // with the errno value in `error`.
    static std::unique_ptr<TOutputStream> openAppend(const std::string& path, int& error);
    // Creates FILE anew, emptying one that exists.
    static std::unique_ptr<TOutputStream> create(const std::string& path, int& error);

    // Goes out at once, after the lines gathered before it.
    void write(std::string_view bytes);
    void writeLine(std::string_view line);  // the bytes and "\n"
    // Sends the gathered lines now.
    void flush();
    // Every write here first flushes `other`: what the user reads on a
    // terminal that shows both streams stays in order.
    void tie(TOutputStream* other) { tied_ = other; }
    bool isTerminal() const;
    // False once a write failed (the reader went away, the disk is full):
    // later writes are dropped.
    bool broken() const { return broken_; }

private:
    explicit TOutputStream(TFd owned);
    void writeNow(std::string_view bytes);
    int fd_;
    TFd owned_;  // none for a descriptor that is not ours, such as 1 and 2
    bool broken_ = false;
    std::string gathered_;
    bool flushQueued_ = false;
    TOutputStream* tied_ = nullptr;
    // Owns the idle flush that is queued, so that it dies with the stream.
    std::unique_ptr<QObject> idle_;
};

// The process's standard output and standard error.
TOutputStream& standardOutput();
TOutputStream& standardError();

}  // namespace platform
