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
        {"a\r\nb\nc\r\n", {"a", "b\nc"}},        // LF alone stays in the line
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

// The first line end decides: a CR, the old platform's files, as above; an
// LF without a CR before it, a file saved on Linux, makes every LF a line
// end and drops a CR right before it.
TEST_F(TextFile, TheFirstLineEndDecidesHowLinesEnd) {
    struct {
        std::string bytes;
        Lines want;
    } cases[] = {
        {"a\nb\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"\n\nb\n", {"", "", "b"}},
        {"a\nb\r\nc\n", {"a", "b", "c"}},  // CR LF is one end here too
        {"a\nb\rc\n", {"a", "b\rc"}},      // a lone CR stays in the line
        {"a\n\rb\n", {"a", "\rb"}},        // LF CR: the CR begins the next line
        {"a\n\r\n", {"a", ""}},
        {"a\nb\r\r\n", {"a", "b\r"}},    // only the CR right before the LF goes
        {"a\nb\r", {"a", "b\r"}},        // no LF after the last CR
        {"a\nb\r\x1a\n", {"a", "b\r"}},  // nor a Ctrl-Z
        {"a\nb\x1a\nc\n", {"a", "b"}},
        {"a\x1a\nb\n", {"a"}},           // the text ended before any line end
        {"a\rb\nc\r\n", {"a", "b\nc"}},  // a CR first: the old rules
        {"\r\n\nb\n", {"", "\nb\n"}},
        {std::string("a\0\nb\n", 5), {std::string("a\0", 2), "b"}},
    };
    for (auto& c : cases) EXPECT_EQ(lines(c.bytes), c.want) << testing::PrintToString(c.bytes);
}

// The read buffer is 64 KiB: a line end split across two reads, and a first
// line end that only the second read finds.
TEST_F(TextFile, ALineEndAcrossTheReadBufferIsOneLineEnd) {
    const std::string first(64 * 1024 - 1, 'x');  // the CR is the buffer's last byte
    const std::string lfFirst = "a\n" + std::string(64 * 1024 - 3, 'x');
    const std::string longFirst(100 * 1024, 'x');
    struct {
        std::string bytes;
        Lines want;
    } cases[] = {
        {first + "\r\nnext\r\n", {first, "next"}},
        {first + "\r\nb\nc\r\n", {first, "b\nc"}},
        {lfFirst + "\r\nnext\n", {"a", lfFirst.substr(2), "next"}},
        {lfFirst + "\ry\n", {"a", lfFirst.substr(2) + "\ry"}},
        {lfFirst + "\r\r\n", {"a", lfFirst.substr(2) + "\r"}},
        {lfFirst + "\r", {"a", lfFirst.substr(2) + "\r"}},
        {longFirst + "\nb\r\nc\n", {longFirst, "b", "c"}},
        {longFirst + "\rb\nc\r", {longFirst, "b\nc"}},
    };
    for (auto& c : cases)
        EXPECT_EQ(lines(c.bytes), c.want) << testing::PrintToString(c.bytes.substr(0, 8));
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
        {"b\n" + std::string(16, 'a') + "\r\n", true},   // the CR of a CR LF is no part
        {"b\n" + std::string(16, 'a') + "\r", false},    // a lone CR is
        {"b\n" + std::string(17, 'a') + "\n", false},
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

// The line ends are decided by the first of them as it comes: nothing is
// read ahead of the line asked for, and a CR waits for the byte after it.
TEST_F(TextFile, AFifoDecidesItsLineEndsWithoutReadingAhead) {
    using R = platform::TTextFile::TRead;
    const std::string path = dir.filePath("fifo").toStdString();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    platform::TTextFile f;
    ASSERT_TRUE(f.open(path));
    platform::TFd writer(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(writer.valid());
    auto say = [&writer](const std::string& bytes) {
        ASSERT_EQ(platform::writeAll(writer.get(), bytes.data(), bytes.size()), 0);
    };
    std::string line;
    say("SAY;a;\n");
    EXPECT_EQ(f.tryReadLine(line), R::Line);
    EXPECT_EQ(line, "SAY;a;");
    say("b\r");  // an LF may follow
    EXPECT_EQ(f.tryReadLine(line), R::Wait);
    EXPECT_FALSE(f.eof());
    say("\nc\rd");
    EXPECT_EQ(f.tryReadLine(line), R::Line);
    EXPECT_EQ(line, "b");
    EXPECT_EQ(f.tryReadLine(line), R::Wait);
    say("\r");
    EXPECT_EQ(f.tryReadLine(line), R::Wait);
    writer.reset();
    EXPECT_EQ(f.tryReadLine(line), R::Line);
    EXPECT_EQ(line, "c\rd\r");
    EXPECT_EQ(f.tryReadLine(line), R::End);
}

// A line of hundreds of megabytes is read in shares, whatever ends its lines.
TEST_F(TextFile, ALongLineIsReadInSharesInBothKindsOfScript) {
    using R = platform::TTextFile::TRead;
    const std::string big(40 << 20, 'y');
    for (const std::string end : {"\r\n", "\n"}) {
        platform::TTextFile f;
        ASSERT_TRUE(f.open(write("a" + end + big + end + "b" + end)));
        std::string line;
        EXPECT_EQ(f.tryReadLine(line), R::Line);
        EXPECT_EQ(line, "a");
        int waits = 0;
        R r;
        while ((r = f.tryReadLine(line)) == R::Wait) ++waits;
        EXPECT_EQ(r, R::Line);
        EXPECT_EQ(line.size(), big.size());
        EXPECT_GE(waits, 1) << testing::PrintToString(end);
        EXPECT_EQ(f.readLine(), "b");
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
    // Each file, and each pass over it, is decided by its own first line end.
    ASSERT_TRUE(f.open(write("a\nb\r\n")));
    EXPECT_EQ(f.readLine(), "a");
    f.rewind();
    EXPECT_EQ(f.readLine(), "a");
    EXPECT_EQ(f.readLine(), "b");
    EXPECT_TRUE(f.eof());
    ASSERT_TRUE(f.open(write("a\rb\nc\r")));
    EXPECT_EQ(f.readLine(), "a");
    EXPECT_EQ(f.readLine(), "b\nc");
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
