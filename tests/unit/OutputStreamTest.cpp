// Writes to a descriptor: short writes never lose or reorder a byte.
#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QCoreApplication>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ResidentMemory.h"
#include "platform/OutputStream.h"

namespace {

extern "C" void ignoreTick(int) {}

// A pipe of one page with a reader that takes small bites slowly, and a
// timer signal that interrupts blocked writes without restarting them: a
// write then returns what it had written so far, often exactly one page.
class SlowPipe : public ::testing::Test {
protected:
    int fds[2] = {-1, -1};
    std::string received;
    std::thread reader;
    struct sigaction before {};

    void SetUp() override {
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        ASSERT_GE(::fcntl(fds[1], F_SETPIPE_SZ, 4096), 4096);
        struct sigaction sa {};
        sa.sa_handler = ignoreTick;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;  // no SA_RESTART: a blocked write returns short
        ::sigaction(SIGALRM, &sa, &before);
        reader = std::thread([this] {
            char buf[700];
            for (;;) {
                ssize_t n = ::read(fds[0], buf, sizeof buf);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return;
                received.append(buf, std::size_t(n));
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        itimerval every{{0, 300}, {0, 300}};
        ::setitimer(ITIMER_REAL, &every, nullptr);
    }

    void finish() {
        itimerval off{};
        ::setitimer(ITIMER_REAL, &off, nullptr);
        ::close(fds[1]);
        fds[1] = -1;
        reader.join();
        ::sigaction(SIGALRM, &before, nullptr);
    }

    void TearDown() override {
        if (fds[1] >= 0) finish();
        ::close(fds[0]);
    }
};

TEST_F(SlowPipe, EveryLineArrivesWholeWithItsEnd) {
    std::string expected;
    {
        platform::TOutputStream out(fds[1]);
        // Lines of a page and around it, so that a short write ends exactly
        // after a line's bytes, before its end, as well as inside the line.
        for (int i = 0; i < 300; ++i) {
            std::string line(std::size_t(4094 + i % 5), char('a' + i % 26));
            out.writeLine(line);
            out.write("|");
            expected += line + "\n|";
        }
        EXPECT_FALSE(out.broken());
    }
    finish();
    ASSERT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected) << "a byte was lost or moved";
}

// A descriptor set to O_NONBLOCK (a pipe shared with a program that wants
// it so) refuses a write while its reader is slow: that is a wait, not a
// reader that went away.
TEST(NonBlockingPipe, ASlowReaderGetsEveryLine) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ASSERT_EQ(::fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
    ASSERT_GE(::fcntl(fds[1], F_SETPIPE_SZ, 4096), 4096);
    std::string received;
    std::thread reader([&] {
        // Late to start, and slow after: the pipe is full many times over.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        char buf[512];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) != 0) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return;
            received.append(buf, std::size_t(n));
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    std::string expected;
    {
        platform::TOutputStream out(fds[1]);
        for (int i = 0; i < 20000; ++i) {
            const std::string line = "line " + std::to_string(i);
            out.writeLine(line);
            if (i % 1000 == 0) out.write("|");
            expected += line + "\n" + (i % 1000 == 0 ? "|" : "");
        }
        out.flush();
        EXPECT_FALSE(out.broken());
        EXPECT_FALSE(out.lost());
    }
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected) << "a byte was lost or moved";
}

// Lines wait for the event loop to be idle, in their order, and nothing
// written after them can overtake them.
TEST(GatheredLines, GoOutWhenIdleAndBeforeAnythingElse) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ASSERT_EQ(::fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    ASSERT_GE(::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20), 1 << 17);  // room for all of it
    auto readable = [&] {
        std::string got;
        char buf[1 << 16];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, std::size_t(n));
        return got;
    };
    {
        platform::TOutputStream out(fds[1]);
        platform::TOutputStream prompts(fds[1]);
        prompts.tie(&out);
        out.writeLine("one");
        out.writeLine("two");
        EXPECT_EQ(readable(), "") << "gathered until idle";
        QCoreApplication::processEvents();
        EXPECT_EQ(readable(), "one\ntwo\n");

        out.writeLine("three");
        out.write("|");
        EXPECT_EQ(readable(), "three\n|") << "a write goes after the lines before it";
        out.writeLine("four");
        prompts.write("? ");
        EXPECT_EQ(readable(), "four\n? ") << "the tied stream sends the log first";

        const std::string long_(40000, 'x');
        out.writeLine(long_);
        out.writeLine(long_);
        EXPECT_EQ(readable().size(), 2 * (long_.size() + 1)) << "64 KiB go out at once";
        out.writeLine("before");
        const std::string huge(100000, 'y');
        out.writeLine(huge);
        EXPECT_TRUE(readable() == "before\n" + huge + "\n")
            << "a line too long to gather goes out at once, whole, after the lines before it";
        out.writeLine("last");
    }
    EXPECT_EQ(readable(), "last\n") << "and the rest when the stream goes";
    ::close(fds[0]);
    ::close(fds[1]);
}

// Lines gathered and sent again and again, as a long run's log is, take
// one block of memory for each stream, touched no further than they reach:
// not a block grown by doubling, whose smaller copies would stay behind in
// the heap. Eight streams make the difference plain.
TEST(GatheredLines, TakeOneBlockOfMemoryForEver) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    const bool peakKnown = resetPeakMemory();
    const long before = statusKb("VmRSS");
    {
        std::vector<std::unique_ptr<platform::TOutputStream>> streams;
        for (int i = 0; i < 8; ++i)
            streams.push_back(std::make_unique<platform::TOutputStream>(null));
        const std::string line(99, 'x');
        for (int i = 0; i < 20000; ++i)  // 2 MB for each, sent in about 30 blocks
            for (auto& out : streams) out->writeLine("<: ", line);
    }
    const long peakKb = statusKb("VmHWM") - before;
    ::close(null);
    if (!peakKnown || kSanitized || before < 0) return;
    EXPECT_LT(peakKb, 800) << "kilobytes held at the peak beyond what was resident before";
}

}  // namespace
