// Descriptor owners close each descriptor once and only their own; whole
// writes deliver every byte or say why not; interrupted calls are repeated.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Fd.h"

namespace {

using platform::TFd;

// Puts the descriptor owner, the whole-write function and the retry helper to work on real pipes
// and on calls made to fail. The owner tests note a descriptor's number before ownership moves and
// then ask the kernel about that number, because an emptied owner can no longer tell. The kernel
// hands freed numbers out again, so such a question has to come before anything else is opened.
// The write tests choose the pipe's capacity to force short or blocked writes, and the retry cases
// come from a table.
bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

// Both ends of a new pipe, each with an owner.
struct Pipe {
    TFd read, write;
    Pipe() {
        int fds[2];
        // The first descriptor is the read end and the second the write end. If the call fails,
        // neither owner is given anything, so the uninitialised numbers are not used.
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            read.reset(fds[0]);
            write.reset(fds[1]);
        }
    }
};

TEST(Fd, ClosesWhatItHoldsWhenItGoes) {
    Pipe pipe;
    const int fd = pipe.read.get();
    ASSERT_TRUE(isOpen(fd));
    { TFd owner(pipe.read.release()); }
    EXPECT_FALSE(isOpen(fd));
}

TEST(Fd, ReleaseGivesTheDescriptorUpOpen) {
    Pipe pipe;
    const int fd = pipe.read.get();
    {
        TFd owner(pipe.read.release());
        EXPECT_EQ(owner.release(), fd);
        EXPECT_FALSE(owner.valid());
    }
    EXPECT_TRUE(isOpen(fd));
    ::close(fd);
}

TEST(Fd, ResetClosesTheOldOneAndHoldsTheNew) {
    Pipe pipe;
    const int first = pipe.read.get();
    const int second = pipe.write.get();
    TFd owner(pipe.read.release());
    owner.reset(pipe.write.release());
    EXPECT_FALSE(isOpen(first));
    EXPECT_EQ(owner.get(), second);
    EXPECT_TRUE(isOpen(second));
}

TEST(Fd, ResetToTheDescriptorHeldKeepsItOpen) {
    Pipe pipe;
    const int fd = pipe.read.get();
    // An owner that closed its old descriptor without comparing would close fd here and go on
    // holding a dead number.
    pipe.read.reset(fd);
    EXPECT_EQ(pipe.read.get(), fd);
    EXPECT_TRUE(isOpen(fd));
}

TEST(Fd, AMoveHandsTheDescriptorOverAndClosesTheOneOverwritten) {
    Pipe pipe;
    const int fd = pipe.read.get();
    const int overwritten = pipe.write.get();
    {
        TFd moved(std::move(pipe.read));
        EXPECT_FALSE(pipe.read.valid());
        EXPECT_EQ(moved.get(), fd);
        // The assignment has to close the write end held until now before its number is lost, and
        // to empty moved, whose destructor runs at the end of this block.
        pipe.write = std::move(moved);
        EXPECT_FALSE(moved.valid());
        EXPECT_FALSE(isOpen(overwritten));
        EXPECT_EQ(pipe.write.get(), fd);
    }
    // Neither emptied owner closed it on the way out.
    EXPECT_TRUE(isOpen(fd));
}

TEST(Fd, CloseReportsAndLeavesNothingToCloseAgain) {
    Pipe pipe;
    // Opened while the pipe still holds its numbers. Opened after the close below, it could be
    // given fd itself, and dup3 refuses two equal numbers with EINVAL.
    TFd null(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int fd = pipe.read.get();
    EXPECT_EQ(pipe.read.close(), 0);
    EXPECT_FALSE(pipe.read.valid());
    EXPECT_FALSE(isOpen(fd));
    // The same number, now somebody else's.
    ASSERT_EQ(::dup3(null.get(), fd, O_CLOEXEC), fd);
    TFd other(fd);
    // The owner was emptied by its first close, so closing again reports 0 and must not reach the
    // number that other now owns.
    EXPECT_EQ(pipe.read.close(), 0);
    pipe.read.reset();
    EXPECT_TRUE(isOpen(fd));
}

TEST(Fd, CloseOfADescriptorNotOpenIsEBADF) {
    Pipe pipe;
    const int fd = pipe.read.release();
    ::close(fd);
    TFd stale(fd);
    EXPECT_EQ(stale.close(), EBADF);
}

TEST(Fd, ClosingOnTheWayOutKeepsErrno) {
    Pipe pipe;
    const int fd = pipe.read.release();
    ::close(fd);
    {
        TFd stale(fd);  // its close fails with EBADF
        // Set after the owner is built and before it goes, so the EBADF of the close in its
        // destructor would replace this value if errno were not put back.
        errno = ENOSPC;
    }
    EXPECT_EQ(errno, ENOSPC);
}

TEST(WriteAll, EveryByteArrivesInOrderThroughAPipeSmallerThanTheWrite) {
    Pipe pipe;
    // The kernel may round the size up and returns what it set, hence the comparison with at least
    // 4096.
    ASSERT_GE(::fcntl(pipe.write.get(), F_SETPIPE_SZ, 4096), 4096);
    std::string sent;
    // Counting numbers, not one repeated letter, let a lost, doubled or swapped piece show in the
    // comparison.
    for (int i = 0; sent.size() < (1u << 20); ++i) sent += std::to_string(i) + ' ';
    std::string received;
    std::thread reader([&] {
        char buf[1000];
        ssize_t n;
        while ((n = platform::retry([&] { return ::read(pipe.read.get(), buf, sizeof buf); })) > 0)
            received.append(buf, std::size_t(n));
    });
    EXPECT_EQ(platform::writeAll(pipe.write.get(), sent.data(), sent.size()), 0);
    // Closing the write end is what makes read return 0 and ends the reader's loop; joining before
    // this would wait for ever.
    pipe.write.reset();
    reader.join();
    EXPECT_EQ(received, sent);
}

TEST(WriteAll, GoesOnAfterAShortWriteAndReportsWhyItStopped) {
    Pipe pipe;
    const int capacity = ::fcntl(pipe.write.get(), F_SETPIPE_SZ, 4096);
    ASSERT_GE(capacity, 4096);
    ASSERT_EQ(::fcntl(pipe.write.get(), F_SETFL, O_NONBLOCK), 0);
    const std::string sent(std::size_t(capacity) * 3, 'x');
    // The first write fills the pipe and comes back short; the second finds
    // it full.
    EXPECT_EQ(platform::writeAll(pipe.write.get(), sent.data(), sent.size()), EAGAIN);
    int held = 0;
    // FIONREAD gives the bytes waiting unread. With a capacity of 4096, 12288 are offered and 4096
    // stay in the pipe.
    ASSERT_EQ(::ioctl(pipe.read.get(), FIONREAD, &held), 0);
    EXPECT_EQ(held, capacity);
}

TEST(WriteAll, ReportsADescriptorNotOpenForWriting) {
    Pipe pipe;
    EXPECT_EQ(platform::writeAll(pipe.read.get(), "x", 1), EBADF);
}

TEST(WriteAll, NothingToWriteMakesNoCall) {
    // A write to -1 would fail with EBADF, so the 0 shows that none was tried.
    EXPECT_EQ(platform::writeAll(-1, "", 0), 0);
}

struct RetryCase {
    const char* name;
    std::vector<int> failures;  // the errno of each failed call, in order
    int result;                 // of the call after them
    int expected;
    int expectedCalls;
    int expectedErrno;  // after a failure that is not retried
};

class Retry : public ::testing::TestWithParam<RetryCase> {};

TEST_P(Retry, RepeatsOnlyInterruptedCalls) {
    const RetryCase& c = GetParam();
    int calls = 0;
    errno = 0;
    const int r = platform::retry([&] {
        // The first calls fail with the listed errors in order. With {EINTR, EIO}, the first is
        // repeated and the second is handed back: result -1, two calls, errno EIO.
        if (std::size_t(calls) < c.failures.size()) {
            errno = c.failures[std::size_t(calls++)];
            return -1;
        }
        ++calls;
        return c.result;
    });
    EXPECT_EQ(r, c.expected);
    EXPECT_EQ(calls, c.expectedCalls);
    // A success after interruptions may leave EINTR in errno, so errno is compared after a failure
    // alone.
    if (r < 0) {
        EXPECT_EQ(errno, c.expectedErrno);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, Retry,
    ::testing::Values(RetryCase{"Succeeds", {}, 7, 7, 1, 0},
                      RetryCase{"InterruptedTwice", {EINTR, EINTR}, 7, 7, 3, 0},
                      RetryCase{"FailsForAnotherReason", {EAGAIN}, 7, -1, 1, EAGAIN},
                      RetryCase{"InterruptedThenFails", {EINTR, EIO}, 7, -1, 2, EIO},
                      RetryCase{"ZeroIsNoFailure", {}, 0, 0, 1, 0}),
    [](const ::testing::TestParamInfo<RetryCase>& param) { return std::string(param.param.name); });

}  // namespace
