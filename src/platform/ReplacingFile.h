// A file written whole under a temporary name and renamed over its target
// only once every byte is written: the target is the old file or the whole
// new one, never a part.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Fd.h"

namespace platform {

class TReplacingFile {
public:
    // Writes go out in pieces of this size, whatever the callers' pieces.
    static constexpr std::size_t kWriteSize = std::size_t(1) << 20;

    TReplacingFile() = default;
    // Without commit(), the temporary file goes again.
    ~TReplacingFile();
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;

    // Makes the temporary file in `target`'s folder, so that the rename never
    // crosses file systems. It is named as a copy's temporary file
    // (kTemporaryCopyPrefix), so that one a crash left behind is cleaned up
    // as theirs are. An existing target's permission bits are kept; a new
    // file gets the umask's. False with errno's value in `error` (ENOENT for
    // a missing folder, EACCES, EISDIR when the target is a folder...).
    bool open(const std::string& target, int& error);
    // Adds `bytes`; false with the write's error, after which only the
    // destructor is left to call.
    bool write(std::string_view bytes, int& error);
    // Writes what is buffered, closes the file and renames it over the
    // target. False with the error, the temporary file removed and the
    // target as it was.
    bool commit(int& error);

    const std::string& temporaryPath() const { return temp_; }

private:
    bool flush(int& error);

    std::string target_;
    std::string temp_;
    TFd fd_;
    std::vector<char> buffer_;
    bool done_ = false;
};

}  // namespace platform
