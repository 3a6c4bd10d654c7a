// The console component and its worker against real programs: the events of
// a run in their order, the cutting into lines, time-outs and prompts, and
// the one-worker rule with its mended waits.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ResidentMemory.h"
#include "console/CommandSplit.h"
#include "console/GUI2Console.h"
#include "console/LineCutter.h"
#include "platform/Environment.h"
#include "platform/Process.h"

namespace {

using Events = std::vector<std::string>;
using namespace std::string_literals;

// A component whose every handler writes "Event:argument" into `events`.
class Recorded : public ::testing::Test {
protected:
    std::unique_ptr<TGUI2Console> console = std::make_unique<TGUI2Console>();
    Events events;

    void SetUp() override {
        console->handlers().OnStart = [this](TGUI2Console&, const std::string& c) {
            add("Start:" + c);
        };
        console->handlers().OnLine = [this](TGUI2Console&, std::string_view l) {
            add("Line:" + std::string(l));
        };
        console->handlers().OnPrompt = [this](TGUI2Console&, std::string_view l) {
            add("Prompt:" + std::string(l));
        };
        console->handlers().OnPreTerminate = [this](TGUI2Console&) { add("PreTerminate"); };
        console->handlers().OnStatus = [this](TGUI2Console&, const std::string& s) {
            add("Status:" + s);
        };
        console->handlers().OnError = [this](TGUI2Console&, const std::string& e) {
            add("Error:" + e);
        };
        console->handlers().OnDone = [this](TGUI2Console&) { add("Done"); };
    }
    void add(std::string e) { events.push_back(std::move(e)); }

    // Runs `command` to its end, or stops waiting after `ms`.
    bool run(const std::string& command, int ms = 10000) {
        console->properties().Command = command;
        console->Start();
        return waitUntilIdle(ms);
    }
    bool waitUntilIdle(int ms = 10000) {
        QElapsedTimer clock;
        clock.start();
        while (console->Running() && clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return !console->Running();
    }
    void spinFor(int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    Events lines() const {
        Events out;
        for (const std::string& e : events)
            if (e.rfind("Line:", 0) == 0) out.push_back(e.substr(5));
        return out;
    }
    static bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }
};

TEST(LineCutter, CutsAsTheChunksComeWhateverTheirBorders) {
    struct {
        const char* name;
        std::vector<std::string> chunks;
        Events lines;
        std::string tail;
    } cases[] = {
        {"two lines in one chunk", {"a\r\nb\r\n"}, {"a", "b"}, ""},
        {"CR, then LF in the next chunk", {"a\r", "\nb\n"}, {"a", "b"}, ""},
        {"LF CR", {"a\n\rb\n"}, {"a", "b"}, ""},
        {"CR alone", {"a\rb\r"}, {"a", "b"}, ""},
        {"a tail carried over", {"ab", "c\nd"}, {"abc"}, "d"},
        {"empty lines", {"\n\n\r\n\r"}, {}, ""},
        {"NUL ends its line only", {"a\0x\nb\n"s}, {"a", "b"}, ""},
        {"NUL in a tail", {"a\0"s, "x\nb\n"}, {"a", "b"}, ""},
        {"NUL first", {"\0x\nb\n"s}, {"b"}, ""},
    };
    for (auto& c : cases) {
        TLineCutter cutter;
        Events got;
        for (const std::string& chunk : c.chunks) {
            // A chunk's lines hold only until the next chunk comes.
            std::vector<std::string_view> lines;
            cutter.cut(chunk, lines);
            got.insert(got.end(), lines.begin(), lines.end());
        }
        EXPECT_EQ(got, c.lines) << c.name;
        EXPECT_EQ(cutter.tail(), c.tail) << c.name;
    }
}

// A line with no end in sight goes in pieces once it has grown to the
// threshold ("P:"), and its end brings the rest ("L:"), even when that is
// nothing: the end is what closes the line.
TEST(LineCutter, HandsOverALongLineInPiecesAndItsEndAfterThem) {
    struct {
        const char* name;
        std::vector<std::string> chunks;
        Events got;
    } cases[] = {
        {"pieces, then the rest with the next line",
         {"abc", "de", "f\ng\n"},
         {"P:abc", "P:de", "L:f", "L:g"}},
        {"an end right after a piece", {"abc", "\nx\n"}, {"P:abc", "L:", "L:x"}},
        {"a line short of the threshold stays whole", {"ab", "c\n"}, {"L:abc"}},
        {"CR at a chunk's end, its LF in the next",
         {"abc", "d\r", "\ny\n"},
         {"P:abc", "L:d", "L:y"}},
        {"a NUL in a piece drops the rest of its line",
         {"ab\0c"s, "dd", "e\nf\n"},
         {"P:ab", "L:", "L:f"}},
        {"a NUL first leaves the line out", {"\0abc"s, "d\nf\n"}, {"L:f"}},
    };
    for (auto& c : cases) {
        TLineCutter cutter;
        Events got;
        for (const std::string& chunk : c.chunks) {
            std::vector<std::string_view> lines;
            cutter.cut(chunk, lines);
            for (std::string_view line : lines) got.push_back("L:" + std::string(line));
            const std::string_view piece = cutter.takePiece(3);
            if (!piece.empty()) got.push_back("P:" + std::string(piece));
        }
        EXPECT_EQ(got, c.got) << c.name;
        EXPECT_FALSE(cutter.lineOpen()) << c.name;
    }
}

TEST(CommandSplit, FollowsTheOldPlatformsRules) {
    struct {
        const char* line;
        Events args;
    } cases[] = {
        {"seq 1 10", {"seq", "1", "10"}},
        {"  a \t b  ", {"a", "b"}},
        {"\"two words\" x", {"two words", "x"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"\\\\server\\share", {"\\\\server\\share"}},
        {"a\\\"b", {"a\"b"}},
        {"a\\\\\"b c\"", {"a\\b c"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"x ; | & $( ) > *", {"x", ";", "|", "&", "$(", ")", ">", "*"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitCommandLine(c.line), c.args) << c.line;
}

TEST_F(Recorded, AProgramThatEndsAtOnceGivesItsEventsInOrder) {
    ASSERT_TRUE(run("true"));
    EXPECT_EQ(events,
              (Events{"Start:true", "PreTerminate", "Status:Normal Thread Termination", "Done"}));
}

TEST_F(Recorded, AMissingProgramGivesItsErrorAndDone) {
    ASSERT_TRUE(run("no-such-program-here x"));
    EXPECT_EQ(events, (Events{"Start:no-such-program-here x",
                              "Error:Error Creating Process  Error Code :2", "Done"}));
}

TEST_F(Recorded, OutputArrivesAsLinesWithTheLastOneAtTheEnd) {
    // The first line waits in the program until the second part follows:
    // the CR and its LF come in two chunks.
    ASSERT_TRUE(run("sh -c \"printf 'one\\r'; sleep 0.1; printf '\\ntwo\\n\\nthree'\""));
    EXPECT_EQ(lines(), (Events{"one", "two", "three"}))
        << "the unfinished last line counts at the end";
    EXPECT_EQ(events.back(), "Done");
}

TEST_F(Recorded, StandardErrorJoinsStandardOutputAndArgumentsStayPlain) {
    ASSERT_TRUE(run("sh -c \"echo out; echo err >&2\""));
    EXPECT_EQ(lines(), (Events{"out", "err"}));
    events.clear();
    ASSERT_TRUE(run("printf \"%s|\" ; | & $( ) > *"));
    EXPECT_EQ(lines(), (Events{";|||&|$(|)|>|*|"})) << "no shell ever reads the parameters";
}

TEST_F(Recorded, TheProgramHoldsOnlyItsThreeStandardHandles) {
    ASSERT_TRUE(run("sh -c \"ls /proc/$$/fd\""));
    EXPECT_EQ(lines(), (Events{"0", "1", "2"}));
}

TEST_F(Recorded, APromptIsToldAfterSilenceWithOrWithoutATail) {
    console->properties().Prompt = "? ";
    ASSERT_TRUE(run("sh -c \"printf 'name? '; sleep 0.4; printf x\""));
    EXPECT_EQ(events[1], "Prompt:name? ");
    EXPECT_EQ(lines(), (Events{"name? x"}));
    events.clear();
    console->properties().Prompt = "go>";
    ASSERT_TRUE(run("sh -c \"echo go\\>; sleep 0.4\""));
    EXPECT_EQ(events[1], "Line:go>");
    EXPECT_EQ(events[2], "Prompt:") << "a complete line leaves no tail";
    events.clear();
    console->properties().Prompt = "";
    ASSERT_TRUE(run("sh -c \"printf go\\>; sleep 0.4\""));
    EXPECT_EQ(events, (Events{"Start:sh -c \"printf go\\>; sleep 0.4\"", "Line:go>", "PreTerminate",
                              "Status:Normal Thread Termination", "Done"}))
        << "an empty prompt is never found";
}

TEST_F(Recorded, ARunKeepsTheSettingsAndHandlersItStartedWith) {
    console->properties().Command = "echo one";
    console->Start();
    console->properties().Command = "echo two";
    console->handlers().OnLine = [this](TGUI2Console&, std::string_view l) {
        add("Other:" + std::string(l));
    };
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(events[0], "Start:echo one");
    EXPECT_EQ(events[1], "Line:one");
}

TEST_F(Recorded, ATimeOutMayStopTheProgram) {
    for (TTimeOutDelay delay : {TTimeOutDelay(50), TTimeOutDelay(12)}) {
        int timeOuts = 0;
        console->properties().TimeOutDelay = delay;
        console->handlers().OnTimeOut = [&](TGUI2Console&, bool& Kill) { Kill = ++timeOuts == 3; };
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(run("sleep 10"));
        EXPECT_EQ(timeOuts, 3);
        EXPECT_LT(clock.elapsed(), 5000) << "Kill ended the program";
        EXPECT_GE(clock.elapsed(), 2 * delay);
    }
    console->handlers().OnTimeOut = nullptr;
    console->properties().AutoTerminate = true;
    ASSERT_TRUE(run("sleep 10", 5000));
}

TEST_F(Recorded, AProgramReadingItsInputWaitsUntilStop) {
    console->properties().Command = "cat";
    console->Start();
    spinFor(200);
    ASSERT_TRUE(console->Running()) << "nothing is written to its input";
    console->Stop();
    console->Stop();  // a second stop is the same as one
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(events.back(), "Done");
}

// Minified JSON or `base64 -w0`: tens of megabytes without a line end. The
// line arrives whole, and while it grows the worker holds about one copy
// of it, not one more for each doubling; copying it for every chunk took
// minutes for these bytes.
TEST_F(Recorded, AHugeLineWithoutALineEndArrivesWholeFromOneCopy) {
    constexpr std::size_t kBytes = std::size_t(64) << 20;
    std::size_t count = 0, size = 0;
    bool onlyX = false;
    console->handlers().OnLine = [&](TGUI2Console&, std::string_view l) {
        ++count;
        size = l.size();
        onlyX = std::all_of(l.begin(), l.end(), [](char c) { return c == 'x'; });
    };
    const bool peakKnown = resetPeakMemory();
    const long before = statusKb("VmRSS");
    ASSERT_TRUE(
        run("sh -c \"head -c " + std::to_string(kBytes) + " /dev/zero | tr '\\0' x\"", 60000))
        << "the line did not arrive within a minute";
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(size, kBytes);
    EXPECT_TRUE(onlyX);
    EXPECT_EQ(events.back(), "Done");
    if (!peakKnown || kSanitized || before < 0) return;
    const long grownKb = statusKb("VmHWM") - before;
    EXPECT_LT(grownKb, long(kBytes / 1024) * 3 / 2)
        << "kilobytes held at the peak beyond what was resident before";
}

// Where pieces are taken, the same line comes as it is read and is never
// held whole: its bytes and the line after it are all there, in order, and
// the log file gets the line with one line end.
TEST_F(Recorded, AHugeLineComesInPiecesWhereTheyAreTakenAndIsNeverHeld) {
    constexpr std::size_t kBytes = std::size_t(64) << 20;
    std::size_t pieces = 0, bytes = 0;
    bool onlyX = true;
    console->handlers().OnLinePart = [&](TGUI2Console&, std::string_view piece) {
        ++pieces;
        bytes += piece.size();
        onlyX = onlyX && std::all_of(piece.begin(), piece.end(), [](char c) { return c == 'x'; });
    };
    const std::string log =
        QDir::tempPath().toStdString() + "/pimbrel-pieces-" + std::to_string(::getpid()) + ".log";
    console->properties().LogFile = log;
    const bool peakKnown = resetPeakMemory();
    const long before = statusKb("VmRSS");
    ASSERT_TRUE(run("sh -c \"head -c " + std::to_string(kBytes) +
                        " /dev/zero | tr '\\0' x; printf 'yy\\nnext\\n'\"",
                    60000))
        << "the line did not arrive within a minute";
    EXPECT_GT(pieces, 1u);
    EXPECT_TRUE(onlyX);
    // The line's end brings its rest: what the last read held of it.
    const Events got = lines();
    ASSERT_EQ(got.size(), 2u);
    const std::string& rest = got[0];
    EXPECT_EQ(bytes + rest.size(), kBytes + 2);
    EXPECT_TRUE(rest.ends_with("yy") && rest.find_first_not_of('x') == rest.size() - 2)
        << rest.size() << " bytes of rest";
    EXPECT_EQ(got[1], "next");
    std::error_code error;
    EXPECT_EQ(std::filesystem::file_size(log, error), kBytes + 2 + 2 + 4 + 2);
    std::ifstream file(log, std::ios::binary);
    file.seekg(std::streamoff(kBytes - 1));
    std::string end((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(end, "xyy\r\nnext\r\n");
    std::filesystem::remove(log, error);
    if (!peakKnown || kSanitized || before < 0) return;
    const long grownKb = statusKb("VmHWM") - before;
    EXPECT_LT(grownKb, long(kBytes / 1024) / 8)
        << "kilobytes held at the peak beyond what was resident before";
}

// A prompt is looked for at the end of the unfinished line, so where one
// is set the line stays whole.
TEST_F(Recorded, ALineStaysWholeWhereAPromptIsLookedFor) {
    constexpr std::size_t kBytes = std::size_t(3) << 20;
    std::size_t pieces = 0;
    console->handlers().OnLinePart = [&](TGUI2Console&, std::string_view) { ++pieces; };
    console->properties().Prompt = "> ";
    ASSERT_TRUE(
        run("sh -c \"head -c " + std::to_string(kBytes) + " /dev/zero | tr '\\0' x\"", 60000));
    EXPECT_EQ(pieces, 0u);
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0].size(), kBytes);
}

TEST_F(Recorded, StopWhileOutputFloodsEndsTheRun) {
    console->properties().Command = "seq 1 10000000";
    console->Start();
    while (lines().empty()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    console->Stop();
    ASSERT_TRUE(waitUntilIdle(5000));
    EXPECT_LT(lines().size(), 10000000u);
    EXPECT_EQ(events.back(), "Done");
}

TEST_F(Recorded, ASecondStartIsRefusedWhileTheFirstRuns) {
    console->properties().Command = "cat";
    console->Start();
    console->properties().Command = "true";
    console->Start();
    EXPECT_EQ(events.back(), "Error:Process Already Running");
    console->Stop();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(std::count(events.begin(), events.end(), "Start:cat"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "Start:true"), 0);
}

TEST_F(Recorded, AStartFromDoneIsRefusedAndOneRightAfterItRuns) {
    bool again = true;
    console->handlers().OnDone = [&](TGUI2Console& c) {
        add("Done");
        if (!again) return;
        again = false;
        c.Start();  // still running: its own OnDone
    };
    ASSERT_TRUE(run("true"));
    EXPECT_EQ(events.back(), "Error:Process Already Running");
    // Straight after a run's OnDone, before its end was noticed: it waits
    // and runs.
    events.clear();
    console->handlers().OnDone = [this](TGUI2Console&) { add("Done"); };
    console->properties().Command = "echo first";
    console->Start();
    while (std::find(events.begin(), events.end(), "Done") == events.end())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    console->properties().Command = "echo second";
    console->Start();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(lines(), (Events{"first", "second"}));
}

TEST_F(Recorded, AStartAfterStopWaitsForTheStoppedRunAndStarts) {
    console->properties().Command = "cat";
    console->Start();
    spinFor(50);
    console->Stop();
    console->properties().Command = "echo after";
    console->Start();  // the stopped run still ends, its Done first
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_EQ(std::count(events.begin(), events.end(), "Done"), 2);
    EXPECT_EQ(lines(), (Events{"after"}));
    EXPECT_NE(std::find(events.begin(), events.end(), "Done"),
              std::find(events.begin(), events.end(), "Line:after"));
}

TEST_F(Recorded, DestroyingTheComponentEndsTheProgramAndCallsNoHandler) {
    console->properties().Command = "sh -c \"echo $$; exec sleep 30\"";
    console->Start();
    while (lines().empty()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const pid_t pid = pid_t(std::stol(lines()[0]));
    const std::size_t before = events.size();
    console.reset();
    EXPECT_EQ(events.size(), before) << "no OnDone after the component is gone";
    EXPECT_FALSE(alive(pid)) << "killed and reaped";
}

TEST_F(Recorded, ALogFileGetsEveryDeliveredLine) {
    const std::string log = std::filesystem::temp_directory_path() /
                            ("pimbrel-console-test-" + std::to_string(::getpid()) + ".log");
    console->properties().LogFile = log;
    ASSERT_TRUE(run("printf \"a\\nb\\n\""));
    std::ifstream in(log, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a\r\nb\r\n");
    std::filesystem::remove(log);
    console->properties().LogFile = "/no/such/folder/x.log";
    events.clear();
    ASSERT_TRUE(run("true"));
    EXPECT_EQ(events[0].rfind("Error:Cannot create file \"/no/such/folder/x.log\"", 0), 0u);
    EXPECT_EQ(events.back(), "Done") << "the run goes on without it";
}

// Nothing is left behind by many runs: no descriptor, no thread, no child.
TEST_F(Recorded, ManyRunsAndStopsLeaveNothingBehind) {
    auto count = [](const char* folder) {
        return std::distance(std::filesystem::directory_iterator(folder),
                             std::filesystem::directory_iterator{});
    };
    auto children = [] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(e.path() / "stat");
            std::string pid, name, state;
            long ppid = 0;
            if (stat >> pid >> name >> state >> ppid && ppid == ::getpid()) ++n;
        }
        return n;
    };
    // One run first, so that what stays for good (Qt's own) is counted.
    ASSERT_TRUE(run("true"));
    const auto fds = count("/proc/self/fd");
    const auto threads = count("/proc/self/task");
    console->handlers().OnStart = nullptr;
    console->handlers().OnLine = nullptr;
    console->handlers().OnPreTerminate = nullptr;
    console->handlers().OnStatus = nullptr;
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(run("true"));
    for (int i = 0; i < 1000; ++i) {
        console->properties().Command = "cat";
        console->Start();
        console->Stop();
    }
    ASSERT_TRUE(waitUntilIdle());
    // A joined thread's task leaves /proc a moment after the join returns,
    // later still on a loaded machine.
    for (int i = 0; i < 200 && count("/proc/self/task") > threads; ++i) spinFor(10);
    // Qt may end a thread of its own meanwhile: no more than before.
    EXPECT_LE(count("/proc/self/fd"), fds);
    EXPECT_LE(count("/proc/self/task"), threads);
    EXPECT_EQ(children(), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "Done"), 2001);
}

// The threads of this process, by their task numbers.
std::set<long> tasks() {
    std::set<long> out;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
        out.insert(std::stol(e.path().filename()));
    return out;
}

// How often a thread of ours was switched out, for a wait or by the
// scheduler: each wake-up costs one at least.
long switches(long task) {
    std::ifstream in("/proc/self/task/" + std::to_string(task) + "/status");
    long sum = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find("ctxt_switches:") != std::string::npos)
            sum += std::atol(line.c_str() + line.find(':') + 1);
    return sum;
}

// The clock ticks a thread has run, in user and system time.
long cpuTicks(long task) {
    std::ifstream in("/proc/self/task/" + std::to_string(task) + "/stat");
    const std::string stat(std::istreambuf_iterator<char>(in), {});
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i < 14; ++i) fields >> field;  // up to utime, the 14th
    long user = 0, system = 0;
    fields >> user >> system;
    return user + system;
}

// The thread a run started: the one that was not there before it.
long workerOf(const std::set<long>& before) {
    for (long task : tasks())
        if (!before.count(task)) return task;
    return -1;
}

// Runs the event loop for `ms` as an application does: asleep until
// something comes.
void sleepInEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A program that prints nothing wakes neither the worker nor the main
// thread, except for a handler that is to hear of the silence, and then
// only when it is due. Counted over two seconds: a poll every 5 ms made
// about 400 wake-ups.
TEST_F(Recorded, ASilentProgramWakesOnlyWhatHearsOfTheSilence) {
    struct {
        const char* name;
        TTimeOutDelay delay;
        bool timeOutHandler;
        long most;
    } cases[] = {
        {"no handler for silence", 50, false, 10},
        {"a time-out handler, every 500 ms", 500, true, 40},
    };
    for (const auto& c : cases) {
        int timeOuts = 0;
        console->properties().TimeOutDelay = c.delay;
        console->handlers().OnTimeOut = nullptr;
        if (c.timeOutHandler)
            console->handlers().OnTimeOut = [&](TGUI2Console&, bool&) { ++timeOuts; };
        const std::set<long> before = tasks();
        console->properties().Command = "sleep 30";
        console->Start();
        spinFor(100);  // the program has started and the worker waits
        const long worker = workerOf(before);
        ASSERT_GT(worker, 0) << c.name;
        const long main = ::getpid();
        const long start = switches(main) + switches(worker);
        sleepInEventLoop(2000);
        const long woken = switches(main) + switches(worker) - start;
        EXPECT_LE(woken, c.most) << c.name;
        if (c.timeOutHandler) {
            EXPECT_GE(timeOuts, 2) << c.name << ": its time-outs still come";
        }
        console->Stop();
        ASSERT_TRUE(waitUntilIdle()) << c.name;
        EXPECT_EQ(events.back(), "Done") << c.name;
    }
}

std::vector<std::string> numbers(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back(std::to_string(i));
    return out;
}

// Reads of 64 KB, batches of lines for the main thread: neither shows in
// the lines, which come whole and in order, short and long ones mixed.
TEST_F(Recorded, LinesKeepTheirOrderAcrossReadsAndBatches) {
    ASSERT_TRUE(run("seq 1 300000"));
    EXPECT_TRUE(lines() == numbers(1, 300000));
    events.clear();
    ASSERT_TRUE(
        run("sh -c \"seq 1 3; head -c 300000 /dev/zero | tr '\\0' x; printf '\\r\\n';"
            " seq 4 20000\""));
    Events expected = numbers(1, 3);
    expected.push_back(std::string(300000, 'x'));
    const Events rest = numbers(4, 20000);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_TRUE(lines() == expected);
    EXPECT_EQ(events.back(), "Done");
}

// A stop from a line's handler ends the delivery right there, though the
// worker has read and queued far more.
TEST_F(Recorded, AStopFromALineEndsTheDeliveryThere) {
    console->handlers().OnLine = [this](TGUI2Console& c, std::string_view l) {
        add("Line:" + std::string(l));
        if (l == "50000") c.Stop();
    };
    ASSERT_TRUE(run("seq 1 1000000"));
    EXPECT_TRUE(lines() == numbers(1, 50000));
    EXPECT_EQ(Events(events.end() - 3, events.end()),
              (Events{"PreTerminate", "Status:Normal Thread Termination", "Done"}));
}

// A line's handler that fails ends the run as any handler's failure does:
// no further line, the error, the end.
TEST_F(Recorded, AFailingLineHandlerEndsTheRunWithItsError) {
    console->handlers().OnLine = [this](TGUI2Console&, std::string_view l) {
        add("Line:" + std::string(l));
        if (l == "3") throw std::runtime_error("no room left");
    };
    ASSERT_TRUE(run("seq 1 100000"));
    EXPECT_EQ(events, (Events{"Start:seq 1 100000", "Line:1", "Line:2", "Line:3",
                              "Error:no room left", "Done"}));
}

// While the main thread is busy (a long command, a box), the worker waits
// for it, asleep, and the program for the worker: what is held meanwhile
// stays within a few megabytes however much the program writes, and the
// whole run, worker and lines waiting included, within a megabyte and a
// half, for short lines and for long ones alike.
TEST_F(Recorded, ABusyMainThreadHoldsTheProgramBackNotTheMemory) {
    const struct {
        const char* name;
        std::string command;
    } programs[] = {
        {"short lines", "seq 1 1000000000"},
        {"lines of 500 bytes", "yes " + std::string(500, 'x')},
    };
    for (const auto& program : programs) {
        SCOPED_TRACE(program.name);
        std::size_t count = 0;
        console->handlers().OnLine = [&](TGUI2Console&, std::string_view) { ++count; };
        const std::set<long> before = tasks();
        const bool peakKnown = resetPeakMemory();
        const long startRss = statusKb("VmRSS");
        console->properties().Command = program.command;
        console->Start();
        while (count == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const long worker = workerOf(before);
        ASSERT_GT(worker, 0);
        const long rss = statusKb("VmRSS");
        const long ticks = cpuTicks(worker);
        QThread::msleep(1500);  // the main thread busy: no event, no line
        const long grownKb = statusKb("VmRSS") - rss;
        const long peakKb = statusKb("VmHWM") - startRss;
        const long workerTicks = cpuTicks(worker) - ticks;
        console->Stop();
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_EQ(events.back(), "Done");
        EXPECT_LE(workerTicks, 60)
            << "clock ticks of the worker in 1.5 s: it waits without spinning";
        if (kSanitized || rss < 0) continue;
        EXPECT_LT(grownKb, 32 * 1024) << "kilobytes held beyond what was resident before";
        if (peakKnown && startRss >= 0) {
            EXPECT_LT(peakKb, 1536) << "kilobytes held at the peak beyond what was resident before "
                                       "the run";
        }
    }
}

// RUN's way: the program runs on its own, nobody's child here.
TEST(StartDetached, RunsTheProgramAndLeavesNoChild) {
    const std::string marker =
        std::filesystem::temp_directory_path() / ("pimbrel-detached-" + std::to_string(::getpid()));
    std::filesystem::remove(marker);
    int error = 0;
    ASSERT_TRUE(platform::startDetached({"/usr/bin/touch",
                                         {"/usr/bin/touch", marker},
                                         "",
                                         platform::processEnvironment().entries()},
                                        error));
    for (int i = 0; i < 200 && !std::filesystem::exists(marker); ++i) QThread::msleep(10);
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "no child of ours, running or ended";
    EXPECT_FALSE(platform::startDetached({"/no/such/program", {"x"}, "", {}}, error));
    EXPECT_EQ(error, ENOENT);
    std::filesystem::remove(marker);
}

}  // namespace
