// A million lines of a console program shown live in the window, against
// xterm showing the same program, both under one Xvfb: the script
// `RUNDOS;SEQ;1 1000000;` then `QUIT;` against `xterm -e seq 1 1000000`,
// and against xterm with fastScroll, which skips the refreshes of a screen
// that scrolled away whole. Whole processes are timed in turn over several
// rounds; Pimbrel's log (through --log) is checked to hold every line.
// What the window shows is checked too: each round also runs the script in
// this process on the same window classes and the same Xvfb (the only
// place the window's state can be read), times it from the window's showing
// to the run's end, and checks that the memo holds every line in order, ends
// with the run's last line, follows the end with that line in view, and that
// the screen holds what a fresh paint draws. Medians and ratios are printed
// only when every check passed.
//
//   console_window [LINES [ROUNDS]]   (1000000 lines, 3 rounds)
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "OnScreen.h"
#include "Processes.h"
#include "colorlog/ColorMemo.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/FileLayer.h"
#include "platform/PosixFileSystem.h"
#include "platform/QtDialogs.h"
#include "runner/Form1.h"
#include "runner/ScriptRun.h"

namespace fs = std::filesystem;

namespace {

// The script run in a window of this process: the seconds from the window's
// showing to the run's end, or -1 with `why` when the window shows
// something else than the run logged.
double runInWindow(const std::string& script, long lines, std::string& why) {
    platform::TQtDialogs dialogs;
    platform::TPosixFileSystem disk;
    platform::TFileLayer files(disk);
    TScriptRun run(platform::TCommandLine{PIMBREL_BINARY, {script}},
                   {dialogs, platform::processEnvironment(), platform::systemClock(), files});
    TForm1 window(run);
    dialogs.setParent(&window);
    QEventLoop loop;
    QObject::connect(&run, &TScriptRun::ended, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    const auto start = std::chrono::steady_clock::now();
    window.show();
    loop.exec();
    // What the last turn posted: the memo's sync and its paint.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    TColorMemo* memo = window.logView();
    const TTextStore& store = memo->store();
    long next = 1;
    for (std::size_t i = 0; i < store.lineCount() && next <= lines; ++i)
        if (std::string(store.line(i)) == "<: " + std::to_string(next)) ++next;
    const auto last = static_cast<std::int64_t>(store.lineCount()) - 1;
    if (next != lines + 1) {
        why = "the window's log lacks line \"<: " + std::to_string(next) + "\"";
    } else if (last < 0 || std::string(store.line(std::size_t(last))) != "Normal termination...") {
        why = "the window's log does not end with the run's last line";
    } else if (!memo->followsEnd() ||
               memo->verticalScrollBar()->value() != memo->verticalScrollBar()->maximum() ||
               memo->firstVisibleLine() > last ||
               last >= memo->firstVisibleLine() + memo->visibleRowCount()) {
        why = "the window does not show the last line";
    } else {
        const QImage shown = onScreen(memo->viewport());
        memo->viewport()->repaint();
        if (shown.isNull() || shown != onScreen(memo->viewport()))
            why = "the screen holds another picture than a fresh paint";
    }
    return why.empty() ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    if (std::system("command -v Xvfb >/dev/null && command -v xterm >/dev/null") != 0) {
        std::printf("needs Xvfb and xterm (scripts/setup installs them)\n");
        return 1;
    }
    int number = 95;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) && number < 200) ++number;
    const std::string display = ":" + std::to_string(number);
    pid_t server =
        startQuiet({"Xvfb", display, "-nolisten", "tcp", "-screen", "0", "1280x1024x24"}, "/");
    for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(number)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);

    char tmpl[] = "/tmp/pimbrel-window-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const std::string work = tmpl;
    const std::string count = std::to_string(lines);
    std::ofstream(work + "/seq.pmb", std::ios::binary)
        << "RUNDOS;SEQ;1 " + count + ";\r\nQUIT;\r\n";
    const std::string log = work + "/pimbrel.log";

    std::vector<double> ours, inWindow, xterm, fastXterm;
    bool ok = true;
    auto runOurs = [&] {
        fs::remove(log);
        double t = runTimed({PIMBREL_BINARY, "--log", log, "seq.pmb"}, work, "", display);
        if (t < 0 || !holdsEveryLine(log, lines)) {
            std::printf("pimbrel: the run failed or its log lacks lines\n");
            ok = false;
        }
        ours.push_back(t);
    };
    auto runWindow = [&] {
        std::string why;
        double t = runInWindow(work + "/seq.pmb", lines, why);
        if (t < 0) {
            std::printf("pimbrel in this process: %s\n", why.c_str());
            ok = false;
        }
        inWindow.push_back(t);
    };
    auto xtermRun = [&](std::vector<std::string> command, std::vector<double>& into,
                        const char* name) {
        command.insert(command.end(), {"-e", "seq", "1", count});
        double t = runTimed(command, work, "", display);
        if (t < 0) {
            std::printf("%s: the run failed\n", name);
            ok = false;
        }
        into.push_back(t);
    };
    const std::vector<std::function<void()>> runners = {
        runOurs,
        [&] { xtermRun({"xterm"}, xterm, "xterm"); },
        runWindow,
        [&] {
            xtermRun({"xterm", "-xrm", "XTerm*fastScroll: true"}, fastXterm, "xterm fastScroll");
        },
    };
    for (int round = 0; round < rounds && ok; ++round)
        // Rotated, so that a drift of the machine favours no side.
        for (std::size_t i = 0; i < runners.size() && ok; ++i)
            runners[(i + std::size_t(round)) % runners.size()]();
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    fs::remove_all(work);
    if (!ok) return 1;
    const double o = median(ours), w = median(inWindow), x = median(xterm), f = median(fastXterm);
    std::printf("%ld lines shown live, %d rounds, medians:\n", lines, rounds);
    std::printf("  pimbrel (process, --log checked)        %9.1f ms\n", o * 1000);
    std::printf("  pimbrel (this process, window checked)  %9.1f ms\n", w * 1000);
    std::printf("  xterm                                   %9.1f ms\n", x * 1000);
    std::printf("  xterm, fastScroll                       %9.1f ms\n", f * 1000);
    std::printf("  ratio to xterm             %.3f (window checked %.3f)\n", o / x, w / x);
    std::printf("  ratio to xterm, fastScroll %.3f (window checked %.3f)\n", o / f, w / f);
    return 0;
}
