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

namespace fs = std::filesystem;

namespace {

pid_t spawn(const std::vector<std::string>& argv, const std::string& display,
            const std::string& cwd) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

double runTimed(const std::vector<std::string>& argv, const std::string& display,
                const std::string& cwd) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = spawn(argv, display, cwd);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(end - start).count();
}

bool holdsEveryLine(const std::string& path, long n) {
    std::ifstream in(path);
    std::string line;
    long next = 1;
    while (next <= n && std::getline(in, line))
        if (line == "<: " + std::to_string(next)) ++next;
    return next == n + 1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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
        spawn({"Xvfb", display, "-nolisten", "tcp", "-screen", "0", "1280x1024x24"}, "", "/");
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
            double t = runTimed({PIMBREL_BINARY, "--log", log, "seq.pmb"}, display, work);
            if (t < 0 || !holdsEveryLine(log, lines)) {
                std::printf("pimbrel: the run failed or its log lacks lines\n");
                ok = false;
            }
            ours.push_back(t);
        };
        auto runXterm = [&] {
            double t = runTimed({"xterm", "-e", "seq", "1", count}, display, work);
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
