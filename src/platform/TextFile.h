// A script file read line by line. Its first line end decides how lines end,
// as it is read, never by reading ahead: a CR (the old platform's files)
// ends lines at CR, CR LF being one end, and an LF alone stays in the line;
// an LF without a CR before it (a file saved on Linux) ends lines at every
// LF, a CR right before it belonging to the end, and a CR elsewhere stays in
// the line. The text ends at the file's end or its first Ctrl-Z. Any byte,
// NUL included, is kept. A line may be as long as the reader's limit
// (256 MiB unless told); a longer one is an error, not an allocation that
// ends the program.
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

    // How lines end, from the first line end on; each open and rewind asks
    // again. Undecided until a line end has been read.
    enum class TEnds { Undecided, Cr, Lf };
    TEnds lineEnds() const { return ends_; }

    // The descriptor, for tests that break the file behind its back.
    int fd() const { return fd_.get(); }

private:
    enum class TFill { Data, Wait, End };
    TFill fill();
    const char* lineEnd(const char* start, const char* end);
    void keep(const char* from, const char* to);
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
    TEnds ends_ = TEnds::Undecided;
    bool skipLf_ = false;  // a CR ended the last read: an LF next belongs to it
    bool crHeld_ = false;  // LF ends: a CR ended the last read, not yet in pending_
    bool atEnd_ = false;   // the descriptor said end of file
    bool ctrlZ_ = false;   // the text ended at a Ctrl-Z: nothing behind it is read
};

}  // namespace platform
