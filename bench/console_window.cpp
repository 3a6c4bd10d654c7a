// A million lines of a console program shown live in the window, against
// xterm showing the same program, both under one Xvfb: the script
// `RUNDOS;SEQ;1 1000000;` then `QUIT;` against `xterm -e seq 1 1000000`.
// Whole processes are timed in turn over several rounds; Pimbrel's log
// (through --log) is checked to hold every line before the medians and the
// ratio are printed.
//
//   console_window [LINES [ROUNDS]]   (1000000 lines, 3 rounds)
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Processes.h"

namespace fs = std::filesystem;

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

    char tmpl[] = "/tmp/pimbrel-window-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const std::string work = tmpl;
    const std::string count = std::to_string(lines);
    std::ofstream(work + "/seq.pmb", std::ios::binary)
        << "RUNDOS;SEQ;1 " + count + ";\r\nQUIT;\r\n";
    const std::string log = work + "/pimbrel.log";

    std::vector<double> ours, xterm;
    bool ok = true;
    for (int round = 0; round < rounds && ok; ++round) {
        auto runOurs = [&] {
            fs::remove(log);
            double t = runTimed({PIMBREL_BINARY, "--log", log, "seq.pmb"}, work, "", display);
            if (t < 0 || !holdsEveryLine(log, lines)) {
                std::printf("pimbrel: the run failed or its log lacks lines\n");
                ok = false;
            }
            ours.push_back(t);
        };
        auto runXterm = [&] {
            double t = runTimed({"xterm", "-e", "seq", "1", count}, work, "", display);
            if (t < 0) {
                std::printf("xterm: the run failed\n");
                ok = false;
            }
            xterm.push_back(t);
        };
        if (round % 2 == 0) {
            runOurs();
            runXterm();
        } else {
            runXterm();
            runOurs();
        }
    }
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    fs::remove_all(work);
    if (!ok) return 1;
    std::printf(
        "%ld lines shown live, %d rounds, medians: pimbrel %.1f ms   xterm %.1f ms   "
        "ratio %.3f\n",
        lines, rounds, median(ours) * 1000, median(xterm) * 1000, median(ours) / median(xterm));
    return 0;
}
