// Script files: where lines and the script end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <fstream>

#include "platform/Errors.h"
#include "platform/TextFile.h"

namespace {

class TextFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string write(const std::string& bytes) {
        std::string path = dir.filePath("s.pmb").toStdString();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::vector<std::string> lines(const std::string& bytes) {
        platform::TTextFile f;
        EXPECT_TRUE(f.open(write(bytes)));
        std::vector<std::string> out;
        while (!f.eof()) out.push_back(f.readLine());
        return out;
    }
};

using Lines = std::vector<std::string>;

TEST_F(TextFile, LinesEndAtCrAndTheTextAtCtrlZ) {
    struct {
        std::string bytes;
        Lines want;
    } cases[] = {
        {"", {}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb", {"a", "b"}},                    // CR alone ends a line
        {"a\nb\r\n", {"a\nb"}},                  // LF alone stays in the line
        {"a\r\n\r\n\r\nb", {"a", "", "", "b"}},  // empty lines
        {"a\r\r\nb", {"a", "", "b"}},            // CR CR LF: two ends
        {"a\r\nb\x1a\r\nc\r\n", {"a", "b"}},     // nothing behind Ctrl-Z
        {"\x1a"
         "a",
         {}},
        {std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
        {"\xff\xfe\r\n", {"\xff\xfe"}},
    };
    for (auto& c : cases) EXPECT_EQ(lines(c.bytes), c.want) << testing::PrintToString(c.bytes);
}

TEST_F(TextFile, CrLfAcrossTheReadBufferIsOneLineEnd) {
    // The buffer is 64 KiB: put the CR as its last byte and the LF after it.
    std::string first(64 * 1024 - 1, 'x');
    EXPECT_EQ(lines(first + "\r\nnext\r\n"), (Lines{first, "next"}));
}

TEST_F(TextFile, LinesHaveNoLengthLimit) {
    std::string big(10 * 1024 * 1024, 'y');
    EXPECT_EQ(lines("a\r\n" + big + "\r\nb"), (Lines{"a", big, "b"}));
}

TEST_F(TextFile, ALineOverTheLimitIsAnInOutError) {
    struct {
        std::string bytes;
        bool fits;
    } cases[] = {
        {std::string(16, 'a') + "\r\n", true},
        {std::string(16, 'a'), true},
        {std::string(17, 'a') + "\r\n", false},
        {"a\r\n" + std::string(70 * 1024, 'b'), false},  // across the read buffer
    };
    for (auto& c : cases) {
        platform::TTextFile f(16);
        ASSERT_TRUE(f.open(write(c.bytes)));
        auto readAll = [&f] {
            while (!f.eof()) f.readLine();
        };
        if (c.fits)
            EXPECT_NO_THROW(readAll()) << c.bytes.size();
        else
            EXPECT_THROW(readAll(), platform::EInOutError) << c.bytes.size();
    }
}

// A fifo opens without a writer, and a line that comes in pieces waits for
// its end without losing what came: the run is never held in a read.
TEST_F(TextFile, AFifoIsReadWithoutWaiting) {
    using R = platform::TTextFile::TRead;
    const std::string path = dir.filePath("fifo").toStdString();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    platform::TTextFile f;
    ASSERT_TRUE(f.open(path));
    std::string line;
    EXPECT_EQ(f.tryReadLine(line), R::Wait);  // no writer yet
    EXPECT_FALSE(f.eof());
    platform::TFd writer(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(writer.valid());
    auto say = [&writer](const std::string& bytes) {
        ASSERT_EQ(platform::writeAll(writer.get(), bytes.data(), bytes.size()), 0);
    };
    say("one\r");
    EXPECT_EQ(f.tryReadLine(line), R::Line);
    EXPECT_EQ(line, "one");
    say("\ntw");  // the LF of the CR before, then half a line
    EXPECT_EQ(f.tryReadLine(line), R::Wait);
    say("o\r\nlast");
    EXPECT_EQ(f.tryReadLine(line), R::Line);
    EXPECT_EQ(line, "two");
    writer.reset();
    EXPECT_EQ(f.tryReadLine(line), R::Line);
    EXPECT_EQ(line, "last");
    EXPECT_EQ(f.tryReadLine(line), R::End);
    EXPECT_TRUE(f.eof());
}

TEST_F(TextFile, TheFirstLineIsLookedAtForAnLfWithoutMovingTheReader) {
    struct {
        std::string bytes;
        bool lf;
    } cases[] = {
        {"a\nb\n", true},
        {"a\r\nb\n", false},
        {"a\rb\n", false},
        {"a\x1a\n", false},                           // the text ended first
        {std::string(100 * 1024, 'x') + "\n", true},  // past the first buffer
        {"", false},
    };
    for (auto& c : cases) {
        const Lines all = lines(c.bytes);
        platform::TTextFile f;
        ASSERT_TRUE(f.open(write(c.bytes)));
        EXPECT_EQ(f.firstLineHoldsLf(), c.lf) << testing::PrintToString(c.bytes);
        EXPECT_EQ(f.readLine(), all.empty() ? "" : all.front());
    }
}

TEST_F(TextFile, RewindReadsFromTheFirstLineAgain) {
    platform::TTextFile f;
    ASSERT_TRUE(
        f.open(write("one\r\ntwo\x1a"
                     "three")));
    EXPECT_EQ(f.readLine(), "one");
    EXPECT_EQ(f.readLine(), "two");
    EXPECT_TRUE(f.eof());
    f.rewind();
    EXPECT_FALSE(f.eof());
    EXPECT_EQ(f.readLine(), "one");
}

TEST_F(TextFile, OpenFailsForMissingFilesAndFolders) {
    platform::TTextFile f;
    EXPECT_FALSE(f.open(dir.filePath("missing.pmb").toStdString()));
    EXPECT_EQ(f.ErrorCode(), ENOENT);
    EXPECT_FALSE(f.open(dir.path().toStdString()));
    EXPECT_EQ(f.ErrorCode(), EISDIR);
    EXPECT_FALSE(f.isOpen());
    EXPECT_TRUE(f.eof());  // a closed file is at its end, not an error
}

TEST_F(TextFile, AFailedReadIsAnInOutError) {
    platform::TTextFile f;
    ASSERT_TRUE(f.open(write("a\r\nb\r\n")));
    // Put a folder behind the descriptor: every read now fails.
    int folder = ::open(dir.path().toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    ASSERT_GE(::dup2(folder, f.fd()), 0);
    ::close(folder);
    EXPECT_THROW(f.eof(), platform::EInOutError);
}

}  // namespace
