// A byte sink on a descriptor (standard output, a log file); a reader that
// went away is not an error of ours, a full disk is. Lines are gathered and
// go out together once the event loop is idle (or 64 KiB have gathered): a
// run that logs ten thousand lines within one command makes a few writes,
// not ten thousand, and a reader still sees each line as soon as the program
// waits. A descriptor set to O_NONBLOCK is waited on until it takes more.
#pragma once

#include <functional>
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
    void writeLine(std::string_view line) { writeLine({}, line); }  // the bytes and "\n"
    // `head` and `line` as one line: a long line is not copied to be joined.
    void writeLine(std::string_view head, std::string_view line) { writePiece(head, line, true); }
    // A piece of a line that may go on in later pieces: "\n" follows only
    // when `endsLine`.
    void writePiece(std::string_view head, std::string_view text, bool endsLine);
    // Sends the gathered lines now.
    void flush();
    // Every write here first flushes `other`: what the user reads on a
    // terminal that shows both streams stays in order.
    void tie(TOutputStream* other) { tied_ = other; }
    bool isTerminal() const;
    // True once the reader went away (EPIPE): later writes are dropped.
    bool broken() const { return broken_; }
    // Any other failed write (a full disk) keeps what it did not write and
    // tries it again, before anything else, when the next bytes come: the
    // file never holds a cut line followed by another. While it keeps
    // failing, new lines wait with it up to a limit and are dropped beyond.
    // `report` hears of the first such failure, with its errno value.
    void onFirstFailure(std::function<void(int error)> report) {
        onFirstFailure_ = std::move(report);
    }
    // Bytes were dropped after a failure, or still wait for one to pass.
    bool lost() const { return lost_ || !unwritten_.empty(); }

private:
    explicit TOutputStream(TFd owned);
    void writeNow(std::string_view bytes);
    // 0, or the errno value of the failure with `sent` bytes written.
    int send(std::string_view bytes, std::size_t& sent);
    int fd_;
    TFd owned_;  // none for a descriptor that is not ours, such as 1 and 2
    bool broken_ = false;
    bool lost_ = false;
    bool failed_ = false;
    std::function<void(int)> onFirstFailure_;
    std::string unwritten_;  // what a failed write left, first to go next time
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
