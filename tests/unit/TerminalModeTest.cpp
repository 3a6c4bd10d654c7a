// Terminal mode: a run with no window at all, its log goes to the output,
// and lines of input click the button.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <sstream>

#include "RunFixture.h"
#include "TimeZone.h"
#include "platform/ConsoleDialogs.h"
#include "platform/OutputStream.h"
#include "platform/StdinLines.h"
#include "platform/Timer.h"
#include "runner/Progress.h"
#include "runner/TerminalMode.h"

namespace {

class Terminal : public RunFixture {
protected:
    QTemporaryDir dir;
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    std::unique_ptr<platform::TStdinLines> input;
    std::unique_ptr<platform::TConsoleDialogs> console;
    std::unique_ptr<platform::TOutputStream> output, prompts;
    std::unique_ptr<TTerminalMode> terminal;

    void SetUp() override {
        ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(out, O_CLOEXEC | O_NONBLOCK), 0);
    }
    void TearDown() override {
        terminal.reset();
        scriptRun.reset();
        for (int fd : {in[0], in[1], out[0], out[1]})
            if (fd >= 0) ::close(fd);
    }
    void start(const std::string& bytes, TTerminalMode::Painter paint = {},
               bool timeStamps = false) {
        std::string path = dir.filePath("t.pmb").toStdString();
        std::ofstream(path, std::ios::binary) << bytes;
        input = std::make_unique<platform::TStdinLines>(in[0]);
        console = std::make_unique<platform::TConsoleDialogs>(*input);
        scriptRun =
            std::make_unique<TScriptRun>(platform::TCommandLine{"/opt/pimbrel/pimbrel", {path}},
                                         TRunnerServices{*console, env, clock, layer});
        output = std::make_unique<platform::TOutputStream>(out[1]);
        prompts = std::make_unique<platform::TOutputStream>(out[1]);
        terminal = std::make_unique<TTerminalMode>(*scriptRun, *input, *output, *prompts,
                                                   std::move(paint), timeStamps);
        scriptRun->start();                        // as the program does in the terminal
        scriptRun->pumpTimer().setEnabled(false);  // the lines are fed by hand
    }
    void tick() { emit scriptRun->pumpTimer().OnTimer(); }
    std::string written() {
        std::string s;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(out[0], buf, sizeof buf)) > 0) s.append(buf, std::size_t(n));
        return s;
    }
    // The lines written to the terminal so far.
    std::vector<std::string> writtenLines() {
        output->flush();
        writtenSoFar += written();
        std::vector<std::string> lines;
        std::istringstream text(writtenSoFar);
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }
    std::string writtenSoFar;
};

TEST_F(Terminal, TheLogGoesOut) {
    start("SAY;a;\r\nSAY;b;\r\n");
    tick();
    tick();
    QTest::qWait(50);  // every timer has had its turn
    EXPECT_EQ(written(), "Pimbrel start...\n" + scriptRun->commandLine().ParamStr(1) + "\na\nb\n");
}

// A long command's progress is one line of its own stream, rewritten in
// place and erased before the next log line and prompt; the log's stream
// never gets a byte of it.
TEST_F(Terminal, ProgressIsOneLineOfItsOwnErasedBeforeTheNextLine) {
    int line[2] = {-1, -1};
    ASSERT_EQ(::pipe2(line, O_CLOEXEC | O_NONBLOCK), 0);
    platform::TOutputStream progressStream(line[1]);
    std::string path = dir.filePath("t.pmb").toStdString();
    std::ofstream(path, std::ios::binary) << "SAY;a;\r\n";
    input = std::make_unique<platform::TStdinLines>(in[0]);
    console = std::make_unique<platform::TConsoleDialogs>(*input);
    scriptRun = std::make_unique<TScriptRun>(platform::TCommandLine{"/opt/pimbrel/pimbrel", {path}},
                                             TRunnerServices{*console, env, clock, layer});
    output = std::make_unique<platform::TOutputStream>(out[1]);
    prompts = std::make_unique<platform::TOutputStream>(out[1]);
    terminal = std::make_unique<TTerminalMode>(*scriptRun, *input, *output, *prompts,
                                               TTerminalMode::Painter{}, false, &progressStream);
    auto progressBytes = [&] {
        std::string s;
        char buf[4096];
        for (ssize_t n; (n = ::read(line[0], buf, sizeof buf)) > 0;) s.append(buf, std::size_t(n));
        return s;
    };
    TWorkProgress copy;
    copy.kind = TWorkProgress::TKind::Copy;
    copy.filesFound = 3;
    copy.filesDone = 1;
    copy.bytesToCopy = 2048;
    copy.bytesDone = 1024;
    scriptRun->showProgress(copy);
    scriptRun->showProgress(copy);
    EXPECT_EQ(progressBytes(),
              "\rCopied 1 of 3 files, 1.0 KiB of 2.0 KiB\x1b[K"
              "\rCopied 1 of 3 files, 1.0 KiB of 2.0 KiB\x1b[K");
    scriptRun->log("next");
    scriptRun->log("and the next");
    EXPECT_EQ(progressBytes(), "\r\x1b[K") << "erased once, before the first line";
    scriptRun->showProgress(copy);
    scriptRun->showProgress(TWorkProgress{});
    scriptRun->showProgress(TWorkProgress{});
    EXPECT_EQ(progressBytes(), "\rCopied 1 of 3 files, 1.0 KiB of 2.0 KiB\x1b[K\r\x1b[K")
        << "erased at the command's end, once";
    scriptRun->log("after");
    EXPECT_EQ(progressBytes(), "");
    EXPECT_EQ(writtenLines(), (std::vector<std::string>{"next", "and the next", "after"}));
    terminal.reset();
    ::close(line[0]);
    ::close(line[1]);
}

// With time stamps each line starts with its own moment by the run's
// clock, in local time, before its mark and its colours.
TEST_F(Terminal, TimeStampsStartEachLine) {
    using namespace std::chrono;
    ScopedTimeZone zone(kBerlin);
    const TTerminalMode::Painter brackets = [](std::string_view line) {
        return "[" + std::string(line) + "]";
    };
    const struct {
        const char* name;
        TTerminalMode::Painter paint;
        bool timeStamps;
        std::string written;
    } cases[] = {
        {"plain", {}, false, "Pimbrel start...\nsaid\n<: from a program\n"},
        {"stamped",
         {},
         true,
         "2026-12-20T14:03:07.123 Pimbrel start...\n"
         "2026-07-01T12:00:00.007 said\n"
         "2026-07-01T12:00:00.045 <: from a program\n"},
        {"stamped and coloured", brackets, true,
         "2026-12-20T14:03:07.123 [Pimbrel start...]\n"
         "2026-07-01T12:00:00.007 [said]\n"
         "2026-07-01T12:00:00.045 [<: from a program]\n"},
    };
    for (const auto& c : cases) {
        clock.set(utc(2026y / 12 / 20, 13, 3, 7, 123));
        writtenSoFar.clear();
        start("SAY;said;\r\n", c.paint, c.timeStamps);
        clock.set(utc(2026y / 7 / 1, 10, 0, 0, 7));
        scriptRun->log("said");
        clock.set(utc(2026y / 7 / 1, 10, 0, 0, 45));
        scriptRun->logMarked("<: ", "from a program");
        output->flush();
        const std::string all = written();
        // The script's path, the second line, varies with the folder.
        const std::size_t pathEnd = all.find('\n', all.find('\n') + 1);
        ASSERT_NE(pathEnd, std::string::npos) << c.name;
        EXPECT_EQ(all.substr(0, all.find('\n') + 1) + all.substr(pathEnd + 1), c.written) << c.name;
        terminal.reset();
        scriptRun.reset();
    }
}

TEST_F(Terminal, ALineOfInputClicksContinue) {
    start("PAUSE;\r\nSAY;after;\r\n");
    tick();
    ASSERT_EQ(scriptRun->activity(), TScriptRun::TActivity::WaitingForClick);
    ASSERT_EQ(::write(in[1], "\n", 1), 1);
    for (int i = 0; i < 50 && scriptRun->state().Waiting; ++i) QTest::qWait(10);
    EXPECT_FALSE(scriptRun->state().Waiting);
    tick();
    EXPECT_EQ(writtenLines().back(), "after");
}

TEST_F(Terminal, AfterARestartTheNextLineAnswersTheNewRunsQuestion) {
    // The first run pauses; the second, started while the click is asked
    // for, asks a question instead. The line typed then is the answer.
    start(
        "IF;PHASE;;FIRST;SECOND;\r\nLABEL;FIRST;\r\nPAUSE;\r\nLABEL;SECOND;\r\n"
        "ASK;go on?;YES;\r\nSAY;no;\r\nLABEL;YES;\r\nSAY;yes;\r\n");
    for (int i = 0; i < 3; ++i) tick();
    ASSERT_EQ(writtenLines().back(), "Paused...");
    env.set("PHASE", "2");
    scriptRun->runNow();  // SIGUSR1
    scriptRun->pumpTimer().setEnabled(false);
    QTimer::singleShot(30, [this] { ASSERT_EQ(::write(in[1], "y\n", 2), 2); });
    // Should the line go astray, the question gives up instead of hanging.
    QTimer::singleShot(3000, scriptRun.get(), [this] { console->abandon(); });
    tick();  // IF jumps to SECOND
    tick();  // ASK waits for the line
    tick();
    const std::vector<std::string> log = writtenLines();
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 5, log.end()),
              (std::vector<std::string>{"Query: GO ON?", "RESULT: Answer is \"Yes\"", "Go to YES",
                                        " :YES", "yes"}));
}

// The prompt names what the button offers as the run says it, without the
// window's mnemonic mark.
TEST_F(Terminal, TheClickPromptIsTheBareCaption) {
    const int pty = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(pty, 0);
    ASSERT_EQ(::grantpt(pty), 0);
    ASSERT_EQ(::unlockpt(pty), 0);
    const int terminalSide = ::open(::ptsname(pty), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminalSide, 0);
    ::close(in[0]);
    in[0] = terminalSide;  // standard input is a terminal: prompts are written
    start("PAUSE;\r\nSHOW;\r\n");
    tick();
    output->flush();
    prompts->flush();
    const std::string first = written();
    EXPECT_NE(first.find("[Continue] "), std::string::npos) << first;
    ASSERT_EQ(::write(pty, "\n", 1), 1);  // the user's click
    for (int i = 0; i < 50 && scriptRun->state().Waiting; ++i) QTest::qWait(10);
    ASSERT_FALSE(scriptRun->state().Waiting);
    tick();
    output->flush();
    prompts->flush();
    const std::string second = written();
    EXPECT_NE(second.find("[Close] "), std::string::npos) << second;
    terminal.reset();
    input.reset();
    ::close(pty);
}

}  // namespace
