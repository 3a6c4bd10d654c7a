// Standard input cut into lines: a long line is looked at once, not once per
// read.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "platform/Fd.h"
#include "platform/StdinLines.h"

namespace {

TEST(StdinLines, ALongLineArrivesWholeAndEachByteIsLookedAtOnce) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    platform::TFd readEnd(fds[0]), writeEnd(fds[1]);
    const std::string line(32 << 20, 'x');
    std::thread writer([&] {
        // In small pieces, as a terminal or a slow program gives them.
        for (std::size_t at = 0; at < line.size(); at += 4096)
            platform::writeAll(writeEnd.get(), line.data() + at, 4096);
        platform::writeAll(writeEnd.get(), "\r\nnext\n", 7);
        writeEnd.reset();
    });
    platform::TStdinLines input(readEnd.get());
    const std::optional<std::string> first = input.waitLine();
    const std::optional<std::string> second = input.waitLine();
    writer.join();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), line.size());
    EXPECT_EQ(*first, line);
    EXPECT_EQ(second, "next");
    EXPECT_EQ(input.waitLine(), std::nullopt);
    EXPECT_LE(input.scannedBytes(), 2 * (line.size() + 7));
}

}  // namespace
