// A byte sink on a descriptor (standard output, a log file): each write goes
// out whole at once; a reader that went away is not an error of ours.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class TOutputStream {
public:
    explicit TOutputStream(int fd) : fd_(fd), owned_(false) {}
    ~TOutputStream();
    TOutputStream(const TOutputStream&) = delete;
    TOutputStream& operator=(const TOutputStream&) = delete;

    // Opens FILE for appending, created when missing; empty on failure,
    // with the errno value in `error`.
    static std::unique_ptr<TOutputStream> openAppend(const std::string& path, int& error);

    void write(std::string_view bytes);
    void writeLine(std::string_view line);  // the bytes and "\n"
    bool isTerminal() const;
    // False once a write failed (the reader went away, the disk is full):
    // later writes are dropped.
    bool broken() const { return broken_; }

private:
    TOutputStream(int fd, bool owned) : fd_(fd), owned_(owned) {}
    int fd_;
    bool owned_;
    bool broken_ = false;
};

// The process's standard output and standard error.
TOutputStream& standardOutput();
TOutputStream& standardError();

}  // namespace platform
