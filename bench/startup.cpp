// Start-up to exit in the terminal: an empty script in console mode, against
// `python3 -c pass`, what a user would start for a small job instead, and a
// program that makes a QCoreApplication and ends, the floor of any Qt
// program. The three run in turn over several rounds, a new order each
// round; each process is timed from fork to its end, with its CPU time and
// peak memory from wait4. Pimbrel's output is checked to be the log of an
// empty script before the medians and ratios are printed.
//
//   startup [ROUNDS [PROGRAM]]   (41 rounds; the program built with the bench)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Processes.h"

namespace fs = std::filesystem;

namespace {

struct Sample {
    double wall = -1;  // seconds; -1: the run failed
    double cpu = 0;    // user and system, seconds
    long maxRssKb = 0;
};

// Runs `argv` as startQuiet does, with no display: its times and memory.
Sample runMeasured(const std::vector<std::string>& argv, const std::string& cwd,
                   const std::string& out) {
    Sample s;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = startQuiet(argv, cwd, out);
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return s;
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return s;
    s.wall = std::chrono::duration<double>(end - start).count();
    s.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    s.maxRssKb = usage.ru_maxrss;
    return s;
}

struct Peer {
    const char* name;
    std::vector<std::string> argv;
    std::vector<double> wall, cpu, rss;
};

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 41;
    char tmpl[] = "/tmp/pimbrel-startup-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const std::string work = tmpl;
    std::ofstream(work + "/empty.pmb", std::ios::binary);
    // Unset so that console mode is chosen as on a machine without a
    // display, not by the option alone.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");

    std::vector<Peer> peers = {
        {"pimbrel", {argc > 2 ? argv[2] : PIMBREL_BINARY, "empty.pmb"}, {}, {}, {}},
        {"python3 -c pass", {"/usr/bin/python3", "-c", "pass"}, {}, {}, {}},
        {"bare QtCore", {PIMBREL_BARE_QTCORE}, {}, {}, {}},
    };
    const std::string log = work + "/out.txt";
    const std::string expected = "Pimbrel start...\nempty.pmb\n";
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < peers.size(); ++k) {
            Peer& p = peers[(k + std::size_t(round)) % peers.size()];
            const Sample s = runMeasured(p.argv, work, log);
            if (s.wall < 0 || (&p == &peers[0] && contents(log) != expected)) {
                std::printf("%s: the run failed or its output is not an empty script's log\n",
                            p.name);
                fs::remove_all(work);
                return 1;
            }
            p.wall.push_back(s.wall);
            p.cpu.push_back(s.cpu);
            p.rss.push_back(double(s.maxRssKb));
        }
    }
    fs::remove_all(work);
    std::printf("empty script in console mode, %d rounds, medians:\n", rounds);
    const double wall = median(peers[0].wall), cpu = median(peers[0].cpu);
    for (const Peer& p : peers)
        std::printf(
            "  %-16s wall %6.1f ms  cpu %6.1f ms  peak %6.1f MB   pimbrel / this: "
            "wall %.2f  cpu %.2f\n",
            p.name, median(p.wall) * 1000, median(p.cpu) * 1000, median(p.rss) / 1024,
            wall / median(p.wall), cpu / median(p.cpu));
    return 0;
}
