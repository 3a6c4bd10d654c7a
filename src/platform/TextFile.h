// A script file read line by line: a line ends at CR (CR LF is one end), an LF
// alone stays in the line, and the text ends at the file's end or its first
// Ctrl-Z. Lines have no length limit; any byte, NUL included, is kept.
#pragma once

#include <string>
#include <vector>

#include "platform/Fd.h"

namespace platform {

class TTextFile {
public:
    TTextFile() = default;
    ~TTextFile();
    TTextFile(const TTextFile&) = delete;
    TTextFile& operator=(const TTextFile&) = delete;

    // Opens for reading; a folder is refused. Returns false and keeps errno
    // in ErrorCode() on failure. An open file is closed first.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return fd_.valid(); }
    int ErrorCode() const { return error_; }

    // These throw EInOutError when the file can no longer be read.
    bool eof();
    std::string readLine();
    void readLine(std::string& line);  // into a buffer that is reused
    void rewind();

    // The descriptor, for tests that break the file behind its back.
    int fd() const { return fd_.get(); }

private:
    bool fill();  // false at the end of the file
    void fail(const char* what, int code);

    TFd fd_;
    int error_ = 0;
    std::string path_;
    std::vector<char> buf_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool ctrlZ_ = false;  // the text ended at a Ctrl-Z: nothing behind it is read
};

}  // namespace platform
