// TReplacingFile: a temporary beside the target, large writes, the rename.
#include "platform/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/FileSystem.h"
#include "platform/Retry.h"

namespace platform {
namespace {

// Keeps the slash, so a name can be appended directly: "/a/b.txt" gives "/a/", and "b.txt" gives
// "", the current folder.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string randomLetters() {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    // The bounds are inclusive and sizeof counts the closing null: 62 letters make 63 bytes, so
    // the last index is 61.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string out(6, 'x');
    for (char& c : out) c = kLetters[pick(generator)];
    return out;
}

}  // namespace

TReplacingFile::~TReplacingFile() {
    // An empty temp_ means open() made no file; after a commit the name is no longer ours to
    // remove.
    if (done_ || temp_.empty()) return;
    fd_.reset();
    ::unlink(temp_.c_str());
}

bool TReplacingFile::open(const std::string& target, int& error) {
    struct stat st {};
    mode_t mode = 0;
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = EISDIR;
            return false;
        }
        if (S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
    }
    target_ = target;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = folderOf(target) + kTemporaryCopyPrefix + randomLetters();
        // O_EXCL refuses a name that exists, so another writer's temporary is never opened; EEXIST
        // only leads to the next random name.
        const int fd = retry(
            [&] { return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
        if (fd < 0) {
            if (errno == EEXIST) continue;
            error = errno;
            return false;
        }
        fd_.reset(fd);
        // Set only once the file is ours, so the destructor cannot unlink a file that someone else
        // made.
        temp_ = std::move(name);
        // A target that was there keeps its bits; a new one has the umask's
        // from open().
        if (S_ISREG(st.st_mode)) (void)::fchmod(fd, mode);
        buffer_.reserve(kWriteSize);
        return true;
    }
    error = EEXIST;
    return false;
}

bool TReplacingFile::flush(int& error) {
    if (buffer_.empty()) return true;
    const int e = writeAll(fd_.get(), buffer_.data(), buffer_.size());
    buffer_.clear();
    if (e != 0) {
        error = e;
        return false;
    }
    return true;
}

bool TReplacingFile::write(std::string_view bytes, int& error) {
    if (!fd_.valid()) {
        error = EBADF;
        return false;
    }
    // Only with an empty buffer: otherwise these bytes would reach the file before the ones still
    // waiting.
    if (buffer_.empty() && bytes.size() >= kWriteSize) {
        // Large enough already: no copy through the buffer.
        if (const int e = writeAll(fd_.get(), bytes.data(), bytes.size()); e != 0) {
            error = e;
            return false;
        }
        return true;
    }
    while (!bytes.empty()) {
        // Never 0, as a full buffer is flushed at once, so each pass takes something. With
        // 1,048,000 bytes buffered and 1,000 new ones, 576 fill the buffer, it is written, and 424
        // start the next.
        const std::size_t room = kWriteSize - buffer_.size();
        const std::size_t n = std::min(room, bytes.size());
        buffer_.insert(buffer_.end(), bytes.data(), bytes.data() + n);
        bytes.remove_prefix(n);
        if (buffer_.size() == kWriteSize && !flush(error)) return false;
    }
    return true;
}

bool TReplacingFile::commit(int& error) {
    if (!fd_.valid()) {
        error = EBADF;
        return false;
    }
    if (!flush(error)) return false;
    // The close reports what a network file system kept back until then.
    if (const int e = fd_.close(); e != 0) {
        error = e;
        return false;
    }
    if (retry([&] { return ::rename(temp_.c_str(), target_.c_str()); }) != 0) {
        error = errno;
        return false;
    }
    // Each failure above returns before this, which leaves the temporary to the destructor.
    done_ = true;
    return true;
}

}  // namespace platform
