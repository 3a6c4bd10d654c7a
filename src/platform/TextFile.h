// A script file read line by line: a line ends at CR (CR LF is one end), an LF
// alone stays in the line, and the text ends at the file's end or its first
// Ctrl-Z. Any byte, NUL included, is kept. A line may be as long as the
// reader's limit (256 MiB unless told); a longer one is an error, not an
// allocation that ends the program.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/Fd.h"

namespace platform {

class TTextFile {
public:
    static constexpr std::size_t kLongestLine = std::size_t(256) << 20;

    explicit TTextFile(std::size_t longestLine = kLongestLine) : longestLine_(longestLine) {}
    ~TTextFile();
    TTextFile(const TTextFile&) = delete;
    TTextFile& operator=(const TTextFile&) = delete;

    // Opens for reading; a folder is refused. Returns false and keeps errno
    // in ErrorCode() on failure. An open file is closed first. Never waits:
    // a fifo without a writer opens at once.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return fd_.valid(); }
    // A file, which can be read ahead; not a pipe or device.
    bool isRegular() const { return regular_; }
    // Whether the file's first line holds an LF, looked at through a small
    // buffer that leaves the reading position alone: false for a pipe or
    // device, and for a first line over the limit. Throws EInOutError.
    bool firstLineHoldsLf();
    int ErrorCode() const { return error_; }

    enum class TRead { Line, Wait, End };
    // The next line without waiting: Line when it is in `line`, Wait when
    // the rest of it has not come yet or this call has read its share (call
    // again later; what was read is kept), End at the end of the text. A
    // file, unlike a pipe or a device, is read as if it never made one wait.
    TRead tryReadLine(std::string& line);

    // These throw EInOutError when the file can no longer be read, or a line
    // is longer than the limit. eof() is false while a pipe or device has
    // nothing to say yet; readLine() waits for it.
    bool eof();
    std::string readLine();
    void readLine(std::string& line);  // into a buffer that is reused
    void rewind();

    // The descriptor, for tests that break the file behind its back.
    int fd() const { return fd_.get(); }

private:
    enum class TFill { Data, Wait, End };
    TFill fill();
    TRead endOfText(std::string& line);
    void fail(const char* what, int code);
    void failTooLong();
    void forget();

    TFd fd_;
    int error_ = 0;
    std::string path_;
    std::size_t longestLine_;
    bool regular_ = false;  // a file, which never makes a read wait for long
    std::vector<char> buf_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    std::string pending_;  // the line read so far
    bool skipLf_ = false;  // a CR ended the last read: an LF next belongs to it
    bool atEnd_ = false;   // the descriptor said end of file
    bool ctrlZ_ = false;   // the text ended at a Ctrl-Z: nothing behind it is read
};

}  // namespace platform
