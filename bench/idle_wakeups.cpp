// What a waiting run costs the machine: context switches (each one a
// wake-up of a thread) and CPU time over a window of seconds, in each state
// where the user waits, against `sleep` waiting as long. Ours runs in
// console mode and in a window (under an Xvfb of its own when DISPLAY is
// unset; that row is skipped, saying why, without Xvfb):
//   PAUSE     "Continue" is offered
//   SHOW      "Close" is offered
//   REPEAT    the script has ended and the repeat waits (no tray)
//   RUNDOS    a program that prints nothing for minutes (`sleep 600`)
// Each program is checked to be in its state (its log shows "Paused...",
// "Job canceled", the repeat line, the block's opening line) before and after
// the window, else no figure is printed. All of a round's programs wait side
// by side, so they share one window; rounds are fresh programs, and the
// medians are printed. Threads are looked at every 100 ms, so that one that
// ends inside the window still counts.
//
//   idle_wakeups [SECONDS [ROUNDS]]   (30 seconds, 3 rounds)
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Processes.h"

namespace fs = std::filesystem;

namespace {

struct TState {
    const char* name;
    const char* script;
    const char* shows;  // the log line that says the program is in this state
    double goal;        // wake-ups a second
};

const TState kStates[] = {
    {"PAUSE", "SAY;waiting;\r\nPAUSE;\r\nSAY;after;\r\n", "Paused...", 1.0},
    {"SHOW", "SAY;waiting;\r\nSHOW;\r\nSAY;after;\r\n", "Job canceled", 1.0},
    {"REPEAT wait", "REPEAT;60;\r\n", "Repeat after 60 min.", 0.2},
    {"RUNDOS, silent", "RUNDOS;sleep;600;\r\n", "Run DOS sleep with 600", 1.0},
};

struct TSample {
    std::map<std::string, long> switches;  // by thread
    double cpuMs = 0;
    bool alive = false;
};

// Every thread's voluntary and involuntary switches, and the process's CPU.
TSample sample(pid_t pid) {
    TSample s;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::error_code error;
    for (const auto& task : fs::directory_iterator(proc + "/task", error)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        long n = 0;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                n += std::atol(line.substr(line.find(':') + 1).c_str());
        s.switches[task.path().filename().string()] = n;
    }
    std::ifstream stat(proc + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return s;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) {
            stime = std::atol(field.c_str());
            break;
        }
    }
    s.cpuMs = double(utime + stime) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
    s.alive = ::waitpid(pid, nullptr, WNOHANG) == 0;
    return s;
}

bool holdsLine(const std::string& path, const std::string& wanted) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (line == wanted) return true;
    return false;
}

// A program whose standard input stays open (a console PAUSE waits for a
// line, not for the end of input) and whose output goes to `out`.
struct TWaiter {
    pid_t pid = -1;
    int input = -1;
    std::string log;
    TSample before, after;
    // Each thread's count when the window opened (0 for one started in it)
    // and when last seen: a thread that ends inside the window (Qt's pool
    // lets an idle thread go after 30 s) still counts up to then.
    std::map<std::string, std::pair<long, long>> threads;

    void look() {
        const TSample now = sample(pid);
        for (const auto& [tid, n] : now.switches) {
            threads.try_emplace(tid, 0, n).first->second.second = n;
        }
    }
    void open() {
        before = sample(pid);
        threads.clear();
        for (const auto& [tid, n] : before.switches) threads[tid] = {n, n};
    }
    long switchesInWindow() const {
        long sum = 0;
        for (const auto& [tid, counts] : threads) sum += counts.second - counts.first;
        return sum;
    }

    void start(const std::vector<std::string>& argv, const std::string& cwd, const std::string& out,
               const std::string& display) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return;
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid = ::fork();
        if (pid == 0) {
            ::unsetenv("WAYLAND_DISPLAY");
            ::unsetenv("QT_QPA_PLATFORM");
            if (display.empty())
                ::unsetenv("DISPLAY");
            else
                ::setenv("DISPLAY", display.c_str(), 1);
            if (::chdir(cwd.c_str()) != 0) ::_exit(126);
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int null = ::open("/dev/null", O_RDWR);
            if (fd < 0 || null < 0) ::_exit(126);
            ::dup2(pipeFds[0], 0);
            ::dup2(fd, 1);
            ::dup2(null, 2);
            ::close(pipeFds[1]);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        ::close(pipeFds[0]);
        input = pipeFds[1];
    }
    void stop() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (input >= 0) ::close(input);
        pid = -1;
        input = -1;
    }
};

struct TRow {
    std::string name;
    double goal = 0;
    bool peer = false;
    std::string skipped;  // why there is no figure
    std::vector<double> wakeups, cpu;
};

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    ::signal(SIGPIPE, SIG_IGN);

    char tmpl[] = "/tmp/pimbrel-idle-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const std::string work = tmpl;
    for (std::size_t i = 0; i < std::size(kStates); ++i)
        std::ofstream(work + "/s" + std::to_string(i) + ".pmb", std::ios::binary)
            << kStates[i].script;

    // The window's display: the one we run under, else an Xvfb of our own.
    std::string display;
    std::string noWindow;
    pid_t server = -1;
    if (const char* d = std::getenv("DISPLAY"); d && *d) {
        display = d;
    } else if (std::system("command -v Xvfb >/dev/null") == 0) {
        int number = 95;
        while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) && number < 200) ++number;
        display = ":" + std::to_string(number);
        server =
            startQuiet({"Xvfb", display, "-nolisten", "tcp", "-screen", "0", "1280x1024x24"}, "/");
        for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(number)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } else {
        noWindow = "no DISPLAY and no Xvfb";
    }

    std::vector<TRow> rows;
    for (const char* mode : {"console", "window"})
        for (const TState& s : kStates) {
            TRow row;
            row.name = std::string(s.name) + ", " + mode;
            row.goal = s.goal;
            if (std::string(mode) == "window") row.skipped = noWindow;
            rows.push_back(row);
        }
    rows.push_back({"sleep (the peer)", 0, true, {}, {}, {}});

    bool ok = true;
    for (int round = 0; round < rounds && ok; ++round) {
        std::vector<TWaiter> waiters(rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (!rows[r].skipped.empty()) continue;
            TWaiter& w = waiters[r];
            const std::string out = work + "/out" + std::to_string(r);
            if (rows[r].peer) {
                w.start({"sleep", std::to_string(seconds + 60)}, work, out, "");
                continue;
            }
            const std::size_t state = r % std::size(kStates);
            const std::string script = "s" + std::to_string(state) + ".pmb";
            if (r < std::size(kStates)) {
                w.log = out;  // console mode: the log is its output
                w.start({PIMBREL_BINARY, "--console", script}, work, out, "");
            } else {
                w.log = work + "/log" + std::to_string(r);
                fs::remove(w.log);
                w.start({PIMBREL_BINARY, "--log", w.log, script}, work, out, display);
            }
        }
        // Every program in its state, then a second for its start to settle.
        auto inState = [&](std::size_t r) {
            return rows[r].peer || holdsLine(waiters[r].log, kStates[r % std::size(kStates)].shows);
        };
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (!rows[r].skipped.empty()) continue;
            for (int i = 0; i < 200 && !inState(r); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!inState(r)) {
                std::printf("%s: its log never showed \"%s\"; no figure\n", rows[r].name.c_str(),
                            kStates[r % std::size(kStates)].shows);
                ok = false;
            }
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        for (std::size_t r = 0; r < rows.size(); ++r)
            if (waiters[r].pid > 0) waiters[r].open();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            for (std::size_t r = 0; r < rows.size(); ++r)
                if (waiters[r].pid > 0) waiters[r].look();
        }
        for (std::size_t r = 0; r < rows.size(); ++r)
            if (waiters[r].pid > 0) {
                waiters[r].look();
                waiters[r].after = sample(waiters[r].pid);
            }
        for (std::size_t r = 0; r < rows.size(); ++r) {
            TWaiter& w = waiters[r];
            if (w.pid <= 0) continue;
            if (!w.after.alive || !inState(r)) {
                std::printf("%s: the program left its state during the window; no figure\n",
                            rows[r].name.c_str());
                ok = false;
            }
            rows[r].wakeups.push_back(double(w.switchesInWindow()) / seconds);
            rows[r].cpu.push_back((w.after.cpuMs - w.before.cpuMs) / seconds);
            w.stop();
        }
    }
    if (server > 0) {
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
    }
    fs::remove_all(work);
    if (!ok) return 1;

    std::printf(
        "idle: wake-ups (context switches) and CPU while waiting, %d s a round, "
        "median of %d rounds\n",
        seconds, rounds);
    std::printf("  %-26s %12s %12s %8s\n", "state", "wake-ups/s", "CPU ms/s", "goal");
    for (const TRow& row : rows) {
        if (!row.skipped.empty()) {
            std::printf("  %-26s skipped: %s\n", row.name.c_str(), row.skipped.c_str());
            continue;
        }
        const double w = median(row.wakeups);
        if (row.peer) {
            std::printf("  %-26s %12.2f %12.2f\n", row.name.c_str(), w, median(row.cpu));
            continue;
        }
        std::printf("  %-26s %12.2f %12.2f %5s%.1f %s\n", row.name.c_str(), w, median(row.cpu),
                    "<= ", row.goal, w <= row.goal ? "PASS" : "FAIL");
    }
    return 0;
}
