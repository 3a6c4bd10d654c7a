// The file system of the machine, through POSIX calls.
#include "platform/PosixFileSystem.h"
#include "platform/Fd.h"
#include "platform/Interrupt.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace platform {
namespace {

void describe(const struct stat& st, std::string name, TFileInfo& info) {
    info = TFileInfo{};
    info.name = std::move(name);
    info.folder = S_ISDIR(st.st_mode);
    info.system = !info.folder && !S_ISREG(st.st_mode);
    info.hidden = isHiddenName(info.name);
    info.readOnly = (st.st_mode & S_IWUSR) == 0;
    info.time = std::int64_t(st.st_mtim.tv_sec);
    info.size = S_ISREG(st.st_mode) ? std::uint64_t(st.st_size) : 0;
}

// Describes `path` (relative to `dir`) as the header's rules for links say:
// the followed entry, or the link itself as a system entry when following
// it fails.
bool describeAt(int dir, const char* path, std::string name, TFileInfo& info, int& error) {
    struct stat st {};
    if (::fstatat(dir, path, &st, 0) == 0) {
        describe(st, std::move(name), info);
        return true;
    }
    int followError = errno;
    if (::fstatat(dir, path, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
        describe(st, std::move(name), info);
        info.system = true;
        info.readOnly = false;  // a link has no bits of its own worth reporting
        info.size = 0;
        return true;
    }
    error = followError;
    return false;
}

// Describes the entries `names` of the folder `dir`. A large folder is shared
// out to a few helper threads: the kernel looks names up in parallel, and a
// copy over ten thousand files waits for their times and sizes half as long
// or less. The helpers touch nothing but their own slots and return before
// this does.
void describeAll(int dir, const std::vector<std::string>& names, std::vector<TFileInfo>& found,
                 std::vector<int>& errors) {
    auto describeRange = [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            if (!describeAt(dir, names[i].c_str(), names[i], found[i], errors[i]) && errors[i] == 0)
                errors[i] = EIO;
        }
    };
    constexpr std::size_t kPerHelper = 1024;  // below this a thread costs more than it saves
    constexpr std::size_t kMostHelpers = 3;
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t helpers =
        std::min({names.size() / kPerHelper, kMostHelpers, cores > 1 ? cores - 1 : 0});
    std::vector<std::thread> threads;
    const std::size_t share = names.size() / (helpers + 1);
    for (std::size_t h = 0; h < helpers; ++h) {
        try {
            threads.emplace_back(describeRange, h * share, (h + 1) * share);
        } catch (const std::system_error&) {
            // No thread to be had: this one takes the share.
            describeRange(h * share, (h + 1) * share);
        }
    }
    describeRange(helpers * share, names.size());
    for (std::thread& t : threads) t.join();
}

bool describePath(const std::string& path, TFileInfo& info, int& error) {
    return describeAt(AT_FDCWD, path.c_str(), entryName(path), info, error);
}

// The read-only bit refuses a change here, not the kernel: root passes any
// permission bits.
bool refuseIfReadOnly(const std::string& path, int& error) {
    TFileInfo info;
    int statError = 0;
    if (!describePath(path, info, statError)) return false;  // the open reports why
    if (info.folder) {
        error = EISDIR;
        return true;
    }
    if (info.readOnly) {
        error = EACCES;
        return true;
    }
    return false;
}

// O_NONBLOCK lets a fifo without a reader fail the open (ENXIO) instead of
// hanging the run; it is taken off again so that writes to a pipe or device
// wait as usual.
TFd openForWriting(const std::string& path, int flags, int& error) {
    TFd fd(retry([&] { return ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666); }));
    if (!fd.valid()) {
        error = errno;
        return fd;
    }
    int status = ::fcntl(fd.get(), F_GETFL);
    if (status >= 0) ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

// Writes all of `bytes` to a descriptor that does not block; where it would,
// waits for room unless a signal comes first (EINTR), as a fifo whose reader
// never reads would otherwise hold the run where SIGTERM cannot end it.
int writeAllUnlessSignalled(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t n = retry([&] { return ::write(fd, bytes, count); });
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitReady(fd, POLLOUT)) return errno;
            continue;
        }
        if (n < 0) return errno;
        if (n == 0) return EIO;  // no progress and no reason: stop rather than spin
        bytes += n;
        count -= std::size_t(n);
    }
    return 0;
}

class TPosixAppendFile final : public TAppendFile {
public:
    TPosixAppendFile(TFd fd, const struct stat& st) : fd_(std::move(fd)), st_(st) {}
    bool writeAndClose(std::string_view bytes, int& error) override {
        if (int e = writeAllUnlessSignalled(fd_.get(), bytes.data(), bytes.size())) {
            // Back to its size at the open. Only a regular file can be cut
            // back; a pipe or device keeps what it was given.
            if (S_ISREG(st_.st_mode)) retry([&] { return ::ftruncate(fd_.get(), st_.st_size); });
            error = e;
            fd_.close();
            return false;
        }
        if (int e = fd_.close()) {
            error = e;
            return false;
        }
        return true;
    }

private:
    TFd fd_;
    struct stat st_;
};

// One call's share of a copy: small enough that progress is reported every
// few milliseconds on a local disk, large enough that the calls cost nothing.
constexpr std::size_t kPiece = std::size_t(16) << 20;

bool kernelCannotCopy(int e) {
    return e == EXDEV || e == EINVAL || e == ENOSYS || e == EOPNOTSUPP;
}

// How far a copy has come, for its progress: the offset in the file that
// the copy has reached, holes it skipped included.
struct TCopied {
    const TCopyProgress& progress;
    std::uint64_t bytes = 0;
    void add(std::uint64_t n) { reach(bytes + n); }
    void reach(std::uint64_t offset) {
        bytes = offset;
        if (progress) progress(bytes);
    }
};

// Copies from the file offsets on, up to `limit` bytes or the end of the
// source, with copy_file_range where the kernel can and read/write where it
// cannot: 0 or an errno value.
int copyStream(int from, int to, std::uint64_t limit, TCopied& copied) {
    bool kernel = true;
    bool copiedAny = false;
    std::unique_ptr<char[]> buffer;
    constexpr std::size_t kBuffer = 128 * 1024;  // large enough to amortise the calls
    while (limit > 0) {
        const std::size_t want = std::size_t(std::min<std::uint64_t>(limit, kPiece));
        ssize_t n;
        if (kernel) {
            n = retry([&] { return ::copy_file_range(from, nullptr, to, nullptr, want, 0); });
            // 0 before any byte: files such as those in /proc claim to be
            // empty to copy_file_range but give their bytes to read().
            if ((n < 0 && kernelCannotCopy(errno)) || (n == 0 && !copiedAny)) {
                kernel = false;
                continue;
            }
            if (n < 0) return errno;
        } else {
            if (!buffer) buffer = std::make_unique<char[]>(kBuffer);
            n = retry([&] { return ::read(from, buffer.get(), std::min(want, kBuffer)); });
            if (n < 0) return errno;
            if (int e = writeAll(to, buffer.get(), std::size_t(n))) return e;
        }
        if (n == 0) return 0;
        copiedAny = true;
        limit -= std::uint64_t(n);
        copied.add(std::uint64_t(n));
    }
    return 0;
}

// Copies only the stretches of a sparse source that hold data, then sets the
// size, so that the holes stay holes: a sparse file of terabytes copies in
// the time of its data. -1 when the file system cannot tell where the data
// is; nothing has been written then.
int copySparse(int from, int to, off_t size, TCopied& copied) {
    off_t pos = 0;
    while (pos < size) {
        off_t data = ::lseek(from, pos, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) break;  // only a hole is left
            return pos == 0 ? -1 : errno;
        }
        off_t hole = ::lseek(from, data, SEEK_HOLE);
        if (hole < 0) return errno;
        if (::lseek(from, data, SEEK_SET) < 0 || ::lseek(to, data, SEEK_SET) < 0) return errno;
        copied.bytes = std::uint64_t(data);
        if (int e = copyStream(from, to, std::uint64_t(hole - data), copied)) return e;
        pos = hole;
    }
    if (retry([&] { return ::ftruncate(to, size); }) != 0) return errno;
    // The hole at the end is copied too, in no time.
    if (copied.bytes < std::uint64_t(size)) copied.reach(std::uint64_t(size));
    return 0;
}

int copyBytes(int from, int to, const struct stat& st, const TCopyProgress& progress) {
    TCopied copied{progress};
    // Fewer blocks than bytes: there are holes.
    if (std::uint64_t(st.st_blocks) * 512 < std::uint64_t(st.st_size)) {
        int e = copySparse(from, to, st.st_size, copied);
        if (e >= 0) return e;
    }
    // The size at the open: a file that grows meanwhile is copied as it was
    // then, without a last call to find its end. A size of 0 may be a file
    // of /proc, whose bytes only reading finds.
    return copyStream(from, to, st.st_size > 0 ? std::uint64_t(st.st_size) : UINT64_MAX, copied);
}

// A temporary file that is removed again unless it was renamed into place.
// It is locked (flock) for as long as it lives, so that the clean-up of a
// later copy into its folder (removeAbandonedCopies) can tell it from one
// left by a copy that was killed: the lock dies with its process. A second
// descriptor holds the lock, so that the file's own descriptor can be closed
// and its error seen before the rename while the lock lasts past it.
class TTempFile {
public:
    TTempFile(std::string path, TFd fd, TFd lock)
        : path_(std::move(path)), fd_(std::move(fd)), lock_(std::move(lock)) {}
    // The lock, a member, is let go only after the name is gone.
    ~TTempFile() {
        fd_.close();
        if (!kept_) ::unlink(path_.c_str());
    }
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;
    int fd() const { return fd_.get(); }
    TFd& descriptor() { return fd_; }
    const std::string& path() const { return path_; }
    void keep() { kept_ = true; }

private:
    std::string path_;
    TFd fd_;
    TFd lock_;
    bool kept_ = false;
};

// The temporary file goes in the target's own folder so that the final
// rename never crosses file systems.
std::string tempTemplate(const std::string& to) {
    std::size_t slash = to.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : to.substr(0, slash + 1);
    return folder + kTemporaryCopyPrefix + "XXXXXX";
}

// Makes and locks the temporary file for a copy onto `to`. Between the
// making and the lock another copy's clean-up may find the file unlocked and
// remove it; it does so holding the lock, so once the lock is ours a file
// without a name is known for such, and another is made.
std::unique_ptr<TTempFile> makeTempFile(const std::string& to, int& error) {
    for (;;) {
        std::string name;
        TFd fd(retry([&] {
            name = tempTemplate(to);  // mkostemp may have written into the last try
            return ::mkostemp(name.data(), O_CLOEXEC);
        }));
        if (!fd.valid()) {
            error = errno;
            return nullptr;
        }
        // Without locks on this file system the copy goes on unlocked; the
        // clean-up cannot lock such a file either and leaves it be.
        TFd lock(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
        struct stat st {};
        if (lock.valid() && retry([&] { return ::flock(lock.get(), LOCK_EX); }) == 0 &&
            ::fstat(fd.get(), &st) == 0 && st.st_nlink == 0)
            continue;  // removed before it was locked
        return std::make_unique<TTempFile>(std::move(name), std::move(fd), std::move(lock));
    }
}

// Whether the source still is as it was when its copy began: the size, the
// modification time and the change time, which moves with every write even
// where a writer puts the modification time back.
bool unchanged(const struct stat& before, const struct stat& after) {
    auto same = [](const struct timespec& a, const struct timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return before.st_size == after.st_size && same(before.st_mtim, after.st_mtim) &&
           same(before.st_ctim, after.st_ctim);
}

// Opens `from` for a copy. Not blocking lets a fifo's open return, to be
// refused here.
bool openSource(const std::string& from, TFd& source, struct stat& st, int& error) {
    source = TFd(retry([&] { return ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }));
    if (!source.valid() || ::fstat(source.get(), &st) != 0) {
        error = errno;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    return true;
}

// Whether the entry at `to` may not be replaced: a folder (EISDIR) or a
// read-only file (EACCES). What cannot be described is left to the copy,
// whose own calls then say why.
bool refuseTarget(const std::string& to, int& error) {
    TFileInfo target;
    int targetError = 0;
    if (describePath(to, target, targetError) && (target.folder || target.readOnly)) {
        error = target.folder ? EISDIR : EACCES;
        return true;
    }
    return false;
}

// Copies the open source into `to`, an empty file at offset 0, and gives it
// the source's permission bits and time: 0 or an errno value. A source
// written while it is copied would give a torn copy with the time of an
// earlier state, which later passes for equal: it is copied again from its
// name (which may hold a new file by then), as rsync does, and given up
// after a few tries. `source` and `st` are then those of the last opening.
int copyAndStamp(const std::string& from, TFd& source, struct stat& st, int to,
                 const TCopyProgress& progress) {
    for (int attempt = 1;; ++attempt) {
        if (int e = copyBytes(source.get(), to, st, progress)) return e;
        struct stat after {};
        if (::fstat(source.get(), &after) != 0) return errno;
        if (unchanged(st, after)) break;
        if (attempt == kCopyAttempts) return EAGAIN;
        int error = 0;
        if (!openSource(from, source, st, error)) return error;
        if (retry([&] { return ::ftruncate(to, 0); }) != 0 || ::lseek(to, 0, SEEK_SET) < 0)
            return errno;
    }
    // Permission bits only: set-user-ID and the like are not carried over to
    // a file this program made.
    if (retry([&] { return ::fchmod(to, st.st_mode & 0777); }) != 0) return errno;
    // After the last write, which would set the time again.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(to, times) != 0) return errno;
    return 0;
}

// The folder a file without a name for `to` is made in: the target's own,
// so that the link that names it stays on its file system.
std::string folderOf(const std::string& to) {
    const std::size_t slash = to.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : to.substr(0, slash);
}

// Whether an O_TMPFILE open failed because the file system (or the kernel)
// has no files without a name, rather than for the folder's own reasons.
bool noNamelessFiles(int e) {
    return e == EOPNOTSUPP || e == EISDIR || e == EINVAL;
}

// Gives the file without a name open at `fd` the name `to`; fails with
// EEXIST where something has that name. A link through the descriptor
// itself needs CAP_DAC_READ_SEARCH on older kernels; /proc's name for it
// needs none. Once the first way is refused, only the second is tried.
int giveName(int fd, const std::string& to) {
    static std::atomic<bool> emptyPathRefused{false};
    if (!emptyPathRefused.load(std::memory_order_relaxed)) {
        if (retry([&] { return ::linkat(fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH); }) == 0)
            return 0;
        if (errno != ENOENT && errno != EPERM) return errno;
    }
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    if (retry([&] { return ::linkat(AT_FDCWD, path, AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW); }) !=
        0)
        return errno;
    emptyPathRefused.store(true, std::memory_order_relaxed);
    return 0;
}

enum class TNewCopy {
    done,
    failed,       // `error` says why; nothing was made
    unsupported,  // no files without a name here: nothing was read
    again,        // the name cannot be had (it may be taken now): copy it as onto an old target
};

// Whether `fd` is still the file named `to`, so that removing the name
// takes nothing that another program put there.
bool stillNamed(int fd, const std::string& to) {
    struct stat mine {
    }, named{};
    return ::fstat(fd, &mine) == 0 &&
           ::fstatat(AT_FDCWD, to.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

// A file system that reports a write's failure only at the close has left
// a file under the name `to` that may not be whole: it goes.
bool closedWhole(TFd& file, const std::string& to, int& error) {
    if (int e = file.close()) {
        ::unlink(to.c_str());
        error = e;
        return false;
    }
    return true;
}

// The copy of a small source onto a target that was not there: made under
// its own name, since a file without a name costs more on ext4 than such a
// file takes to copy. A kill leaves a part under the name, which never
// passes for equal: it reaches the source's size only with its last write,
// and the source's time after that. After a failure the file, ours alone
// (O_EXCL), is removed.
TNewCopy copyToNewSmallTarget(const std::string& from, const std::string& to, TFd& source,
                              struct stat& st, const TCopyProgress& progress, int& error) {
    TFd file(
        retry([&] { return ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); }));
    if (!file.valid()) {
        if (errno == EEXIST) return TNewCopy::again;  // nothing was read
        error = errno;
        return TNewCopy::failed;
    }
    if (int e = copyAndStamp(from, source, st, file.get(), progress)) {
        if (stillNamed(file.get(), to)) ::unlink(to.c_str());
        error = e;
        return TNewCopy::failed;
    }
    return closedWhole(file, to, error) ? TNewCopy::done : TNewCopy::failed;
}

// The copy onto a target that was not there: into a file without a name,
// named once it is whole. Nothing is left after a failure or a kill.
TNewCopy copyToNewTarget(const std::string& from, const std::string& to, TFd& source,
                         struct stat& st, const TCopyProgress& progress, int& error) {
    const std::string folder = folderOf(to);
    TFd file(retry([&] { return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); }));
    if (!file.valid()) {
        if (noNamelessFiles(errno)) return TNewCopy::unsupported;
        error = errno;
        return TNewCopy::failed;
    }
    if (int e = copyAndStamp(from, source, st, file.get(), progress)) {
        error = e;
        return TNewCopy::failed;
    }
    if (int e = giveName(file.get(), to)) {
        // EEXIST: the target has appeared meanwhile. ENOENT or EPERM: no
        // way to link is allowed here (an old kernel without /proc, a file
        // system without links).
        if (e == EEXIST || e == ENOENT || e == EPERM) return TNewCopy::again;
        error = e;
        return TNewCopy::failed;
    }
    return closedWhole(file, to, error) ? TNewCopy::done : TNewCopy::failed;
}

// With `keepFailures` an entry that cannot be described is delivered with its
// error; without, it fails the whole search.
bool searchFolder(const std::string& folder, const std::string& mask, bool keepFailures,
                  std::vector<TFileInfo>& entries, int& error) {
    entries.clear();
    const std::string path = folder.empty() ? "." : folder;
    TFd fd(retry([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!fd.valid()) {
        error = errno;
        return false;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd.get()), ::closedir);
    if (!dir) {
        error = errno;  // fdopendir took no ownership: `fd` still closes it
        return false;
    }
    fd.release();  // closedir closes it now
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0) {
                error = errno;
                return false;
            }
            break;
        }
        if (maskMatches(mask, entry->d_name)) names.emplace_back(entry->d_name);
    }
    std::vector<TFileInfo> found(names.size());
    // 0: described; ENOENT: removed since the folder was read, left out.
    std::vector<int> errors(names.size(), 0);
    describeAll(::dirfd(dir.get()), names, found, errors);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (errors[i] == ENOENT) continue;
        if (errors[i] != 0 && keepFailures) {
            found[i] = TFileInfo{};
            found[i].name = std::move(names[i]);
            found[i].hidden = isHiddenName(found[i].name);
            found[i].error = errors[i];
        } else if (errors[i] != 0) {
            error = errors[i];
            entries.clear();
            return false;
        }
        entries.push_back(std::move(found[i]));
    }
    sortSearchOrder(entries);
    return true;
}

// Into a temporary file renamed over `to`, so that a failed copy never loses
// what is there.
bool replaceTarget(const std::string& from, const std::string& to, TFd& source, struct stat& st,
                   const TCopyProgress& progress, int& error) {
    std::unique_ptr<TTempFile> temp = makeTempFile(to, error);
    if (!temp) return false;
    if (int e = copyAndStamp(from, source, st, temp->fd(), progress)) {
        error = e;
        return false;
    }
    if (int e = temp->descriptor().close()) {
        error = e;
        return false;
    }
    if (retry([&] { return ::rename(temp->path().c_str(), to.c_str()); }) != 0) {
        error = errno;
        return false;
    }
    temp->keep();
    return true;
}

}  // namespace

bool TPosixFileSystem::search(const std::string& folder, const std::string& mask,
                              std::vector<TFileInfo>& entries, int& error) {
    return searchFolder(folder, mask, false, entries, error);
}

bool TPosixFileSystem::searchKeepingFailures(const std::string& folder, const std::string& mask,
                                             std::vector<TFileInfo>& entries, int& error) {
    return searchFolder(folder, mask, true, entries, error);
}

bool TPosixFileSystem::stat(const std::string& path, TFileInfo& info, int& error) {
    return describePath(path, info, error);
}

bool TPosixFileSystem::sameEntry(const std::string& a, const std::string& b) {
    struct stat first, second;
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool TPosixFileSystem::createFile(const std::string& path, int& error) {
    if (refuseIfReadOnly(path, error)) return false;
    TFd fd = openForWriting(path, O_WRONLY | O_CREAT | O_TRUNC, error);
    if (!fd.valid()) return false;
    if (int e = fd.close()) {
        error = e;
        return false;
    }
    return true;
}

std::unique_ptr<TAppendFile> TPosixFileSystem::openAppend(const std::string& path, int& error) {
    if (refuseIfReadOnly(path, error)) return nullptr;
    TFd fd = openForWriting(path, O_WRONLY | O_APPEND, error);
    if (!fd.valid()) return nullptr;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        error = errno;
        return nullptr;
    }
    // Our own open, so the flag is ours alone: a pipe or device that has no
    // room waits in poll, where a signal reaches the run.
    if (!S_ISREG(st.st_mode)) {
        const int status = ::fcntl(fd.get(), F_GETFL);
        if (status >= 0) ::fcntl(fd.get(), F_SETFL, status | O_NONBLOCK);
    }
    return std::make_unique<TPosixAppendFile>(std::move(fd), st);
}

bool TPosixFileSystem::deleteFile(const std::string& path, int& error) {
    TFileInfo info;
    if (!describePath(path, info, error)) return false;
    if (info.folder) {
        error = EISDIR;
        return false;
    }
    if (info.readOnly) {
        error = EACCES;
        return false;
    }
    if (retry([&] { return ::unlink(path.c_str()); }) != 0) {
        error = errno;
        return false;
    }
    return true;
}

bool TPosixFileSystem::makeFolder(const std::string& path, int& error) {
    // 0777 so that the umask alone decides, as for every other program.
    if (retry([&] { return ::mkdir(path.c_str(), 0777); }) != 0) {
        error = errno;
        return false;
    }
    return true;
}

bool TPosixFileSystem::removeFolder(const std::string& path, int& error) {
    if (retry([&] { return ::rmdir(path.c_str()); }) != 0) {
        error = errno == EEXIST ? ENOTEMPTY : errno;
        return false;
    }
    return true;
}

bool TPosixFileSystem::setCurrentFolder(const std::string& path, int& error) {
    if (retry([&] { return ::chdir(path.c_str()); }) != 0) {
        error = errno;
        return false;
    }
    return true;
}

std::string TPosixFileSystem::currentFolder() {
    // PATH_MAX is no limit for a folder reached step by step, so grow until
    // the whole path fits.
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size())) {
            buffer.resize(std::strlen(buffer.c_str()));
            return buffer;
        }
        if (errno != ERANGE) return "";
        buffer.resize(buffer.size() * 2);
    }
}

bool TPosixFileSystem::copyFile(const std::string& from, const std::string& to,
                                const TCopyProgress& progress, int& error) {
    TFd source;
    struct stat st {};
    if (!openSource(from, source, st, error)) return false;
    const bool small = std::uint64_t(st.st_size) <= kSmallNewFile;
    if (newTargets_ == TNewTargets::nameless && small) {
        // No look first: the exclusive create finds a target that is there,
        // and most targets are new.
        if (beforeMaking_) beforeMaking_();
        switch (copyToNewSmallTarget(from, to, source, st, progress, error)) {
            case TNewCopy::done:
                return true;
            case TNewCopy::failed:
                return false;
            case TNewCopy::unsupported:
            case TNewCopy::again:
                // Nothing was read: copied as onto a target that is there.
                if (refuseTarget(to, error)) return false;
                break;
        }
        return replaceTarget(from, to, source, st, progress, error);
    }
    // One lstat finds that nothing is there, before a whole copy is written.
    struct stat present {};
    const bool there = ::fstatat(AT_FDCWD, to.c_str(), &present, AT_SYMLINK_NOFOLLOW) == 0;
    if (!there && errno != ENOENT) {
        error = errno;
        return false;
    }
    if (!there && newTargets_ == TNewTargets::nameless) {
        switch (copyToNewTarget(from, to, source, st, progress, error)) {
            case TNewCopy::done:
                return true;
            case TNewCopy::failed:
                return false;
            case TNewCopy::unsupported:
                break;
            case TNewCopy::again:
                // Copied as onto a target that is there; what was read is read
                // again into the temporary file.
                if (refuseTarget(to, error)) return false;
                if (::lseek(source.get(), 0, SEEK_SET) < 0) {
                    error = errno;
                    return false;
                }
                break;
        }
    } else if (there && refuseTarget(to, error)) {
        return false;
    }
    return replaceTarget(from, to, source, st, progress, error);
}

void TPosixFileSystem::removeAbandonedCopies(const std::string& folder) {
    const std::string path = folder.empty() ? "." : folder;
    TFd fd(retry([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!fd.valid()) return;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd.get()), ::closedir);
    if (!dir) return;
    fd.release();  // closedir closes it now
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get()))
        if (isTemporaryCopyName(entry->d_name)) names.emplace_back(entry->d_name);
    const int at = ::dirfd(dir.get());
    const uid_t self = ::geteuid();
    auto same = [](const struct stat& a, const struct stat& b) {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    };
    for (const std::string& name : names) {
        // Only a plain file of ours with no other name, never through a link.
        struct stat seen {};
        if (::fstatat(at, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(seen.st_mode) || seen.st_uid != self || seen.st_nlink != 1)
            continue;
        TFd file(retry([&] {
            return ::openat(at, name.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        }));
        struct stat opened {};
        if (!file.valid() || ::fstat(file.get(), &opened) != 0 || !same(seen, opened)) continue;
        // Held: a copy is under way.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
        // The name may have been given to another file since it was looked at.
        struct stat now {};
        if (::fstatat(at, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !same(now, opened))
            continue;
        // Under the lock: a copy that has just made this file waits for it and
        // then finds its file without a name.
        ::unlinkat(at, name.c_str(), 0);
    }
}

}  // namespace platform
