// The machine's file system in a temporary folder and the fake, behind one
// surface, so that one set of cases runs against both.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>

#include "FakeFileSystem.h"
#include "platform/PosixFileSystem.h"

// The failures a test can ask for by the fake's names, on either backend.
using Op = FakeFileSystem::Op;

// The machine's file system in a temporary folder. The current folder and
// any file-size limit are put back when it goes. `NewTargets` is how copies
// write a new target: both ways must keep every promise.
template <platform::TPosixFileSystem::TNewTargets NewTargets>
class PosixBackendOf {
public:
    PosixBackendOf()
        : fs_(NewTargets),
          root_(std::filesystem::canonical(dir_.path().toStdString()).string()),
          startFolder_(fs_.currentFolder()) {}
    ~PosixBackendOf() {
        liftFileSizeLimit();
        int error = 0;
        fs_.setCurrentFolder(startFolder_, error);
    }
    PosixBackendOf(const PosixBackendOf&) = delete;
    PosixBackendOf& operator=(const PosixBackendOf&) = delete;

    platform::TFileSystem& fs() { return fs_; }
    const std::string& root() const { return root_; }

    void writeFile(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::optional<std::string> contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void setReadOnly(const std::string& path, bool readOnly) {
        ASSERT_EQ(::chmod(path.c_str(), readOnly ? 0444 : 0644), 0) << std::strerror(errno);
    }
    void setTime(const std::string& path, std::time_t seconds, long nanoseconds) {
        const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << std::strerror(errno);
    }
    // A sparse file, so that no disk space is taken.
    bool grow(const std::string& path, std::uint64_t size) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        bool grown = ::ftruncate(fd, off_t(size)) == 0;
        ::close(fd);
        return grown;
    }
    void makeSystemEntry(const std::string& path) {
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << std::strerror(errno);
    }
    // Waits until a change of `path` now would give it another change time:
    // the kernel may stamp changes with a clock that moves only every few
    // milliseconds.
    void waitUntilAChangeWouldShow(const std::string& path) {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0) << std::strerror(errno);
        for (int i = 0; i < 10000; ++i) {
            struct timespec now {};
            ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
            if (now.tv_sec > st.st_ctim.tv_sec ||
                (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec > st.st_ctim.tv_nsec))
                return;
            ::usleep(1000);
        }
        FAIL() << "the clock did not move";
    }
    // A real write that fails part way: files may grow to `bytes` only, and
    // the write past that fails with EFBIG instead of killing the process.
    void limitFileSize(Op, std::uint64_t bytes) {
        ASSERT_FALSE(limited_);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &oldAction_), 0);
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &oldLimit_), 0);
        struct rlimit limit = oldLimit_;
        limit.rlim_cur = bytes;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        limited_ = true;
    }
    void liftFileSizeLimit() {
        if (!limited_) return;
        ::setrlimit(RLIMIT_FSIZE, &oldLimit_);
        ::sigaction(SIGXFSZ, &oldAction_, nullptr);
        limited_ = false;
    }

private:
    QTemporaryDir dir_;
    platform::TPosixFileSystem fs_;
    std::string root_;
    std::string startFolder_;
    bool limited_ = false;
    struct rlimit oldLimit_ {};
    struct sigaction oldAction_ {};
};

using PosixBackend = PosixBackendOf<platform::TPosixFileSystem::TNewTargets::nameless>;
using PosixNamedBackend = PosixBackendOf<platform::TPosixFileSystem::TNewTargets::named>;

class FakeBackend {
public:
    FakeBackend() { fake.addFolder(root_); }
    platform::TFileSystem& fs() { return fake; }
    const std::string& root() const { return root_; }

    void writeFile(const std::string& path, const std::string& bytes) {
        ASSERT_TRUE(fake.addFile(path, bytes));
    }
    std::optional<std::string> contents(const std::string& path) { return fake.contents(path); }
    void setReadOnly(const std::string& path, bool readOnly) {
        ASSERT_TRUE(fake.setReadOnly(path, readOnly));
    }
    void setTime(const std::string& path, std::time_t seconds, long) {
        ASSERT_TRUE(fake.setTime(path, seconds));
    }
    bool grow(const std::string& path, std::uint64_t size) { return fake.setSize(path, size); }
    void makeSystemEntry(const std::string& path) { ASSERT_TRUE(fake.addSystemEntry(path)); }
    void waitUntilAChangeWouldShow(const std::string&) {}  // every change shows
    void limitFileSize(Op op, std::uint64_t) { fake.failNext(op, EFBIG); }
    void liftFileSizeLimit() { fake.clearFailures(); }

    FakeFileSystem fake;

private:
    std::string root_ = "/work";
};

struct BackendName {
    template <typename T>
    static std::string GetName(int) {
        return std::is_same_v<T, PosixBackend>        ? "Posix"
               : std::is_same_v<T, PosixNamedBackend> ? "PosixNamed"
                                                      : "Fake";
    }
};

using Backends = ::testing::Types<PosixBackend, PosixNamedBackend, FakeBackend>;
