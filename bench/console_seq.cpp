// A console program's output captured into the log, against the tools a
// user would otherwise write. Whole processes are run, the peers of a row in
// turn over several rounds, a new order each round; each output is checked
// to hold every line before the medians and ratios are printed: wall time,
// CPU (user and system time of the process and the children it waited for,
// from wait4) and peak resident memory (the largest of those processes).
//
// - `RUNDOS;SEQ;1 N;` in console mode with the log going to a file through
//   `--log` (standard output nowhere), against a Python reader that
//   prefixes each line of `seq 1 N` with "<: " and writes it to a file, and
//   against `seq | sed 's/^/<: /'`.
// - The same with the log on standard output, redirected to a file: the
//   terminal's memory, which must not grow with the lines.
// - Long lines, 200,000 of 500 bytes: `RUNDOS;cat;lines.txt;` with `--log`
//   against `cat lines.txt | sed 's/^/<: /'`.
// - One line of 100 MB without a line end, as minified JSON or `base64 -w0`
//   give: `RUNDOS;cat;line.txt;` with the log going to a file, against
//   `cat line.txt | cat` into a file of the same kind.
//
//   console_seq [LINES [ROUNDS [LINE_MB]]]   (5000000 lines, 5 rounds, 100 MB)
//
// PIMBREL in the environment names another build of ours to measure (an
// older one, for a before and after).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Processes.h"

namespace fs = std::filesystem;

namespace {

struct Measured {
    double wall = 0, cpu = 0;  // seconds
    double peakMb = 0;
};

// Runs `argv` as startQuiet does and measures it; false when it could not
// run or did not end with status 0.
bool runMeasured(const std::vector<std::string>& argv, const std::string& cwd,
                 const std::string& out, Measured& m) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = startQuiet(argv, cwd, out);
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return false;
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    m.wall = std::chrono::duration<double>(end - start).count();
    m.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    m.peakMb = double(usage.ru_maxrss) / 1024;
    return true;
}

struct Peer {
    const char* name;
    std::vector<std::string> argv;
    std::string stdoutFile;  // "" for nowhere
    std::string output;      // the file that must hold the lines
    std::vector<Measured> runs;
};

// Runs the peers in turn over `rounds`, a new order each round, each output
// checked by `holds`; false when a run failed.
bool runRounds(std::vector<Peer>& peers, int rounds, const std::string& work,
               const std::function<bool(const Peer&)>& holds) {
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < peers.size(); ++k) {
            Peer& p = peers[(k + std::size_t(round)) % peers.size()];
            fs::remove(p.output);
            Measured m;
            if (!runMeasured(p.argv, work, p.stdoutFile, m) || !holds(p)) {
                std::printf("%s: the run failed or its output lacks lines\n", p.name);
                return false;
            }
            p.runs.push_back(m);
        }
    }
    return true;
}

double medianOf(const std::vector<Measured>& runs, double Measured::*field) {
    std::vector<double> v;
    for (const Measured& m : runs) v.push_back(m.*field);
    return median(v);
}

void printRatios(const char* title, const std::vector<Peer>& peers) {
    std::printf("%s, medians:\n", title);
    std::printf("  %-14s %9s %9s %9s   %s\n", "", "wall ms", "CPU ms", "peak MB",
                "pimbrel / this: wall, CPU, peak");
    const Peer& ours = peers[0];
    for (const Peer& p : peers) {
        const double wall = medianOf(p.runs, &Measured::wall);
        const double cpu = medianOf(p.runs, &Measured::cpu);
        const double peak = medianOf(p.runs, &Measured::peakMb);
        std::printf("  %-14s %9.1f %9.1f %9.1f   %.2f %.2f %.2f\n", p.name, wall * 1000, cpu * 1000,
                    peak, medianOf(ours.runs, &Measured::wall) / wall,
                    medianOf(ours.runs, &Measured::cpu) / cpu,
                    medianOf(ours.runs, &Measured::peakMb) / peak);
    }
    std::fflush(stdout);
}

// Whether `path` holds `count` bytes of `c` as one line, after `prefix`.
bool holdsLine(const std::string& path, const std::string& prefix, std::size_t count, char c) {
    std::ifstream in(path, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    const std::size_t at = prefix.empty() ? 0 : text.find("\n" + prefix + c);
    if (at == std::string::npos) return false;
    const std::size_t start = prefix.empty() ? 0 : at + 1 + prefix.size();
    if (text.size() < start + count) return false;
    for (std::size_t i = start; i < start + count; ++i)
        if (text[i] != c) return false;
    return text.size() == start + count || text[start + count] == '\n';
}

// The long lines: the number, then letters up to `bytes` in all.
std::string longLine(long n, std::size_t bytes) {
    std::string line = std::to_string(n) + " ";
    while (line.size() < bytes) line += char('a' + line.size() % 26);
    return line;
}

// Whether `path` holds every long line after "<: ", in order.
bool holdsLongLines(const std::string& path, long count, std::size_t bytes) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    long next = 1;
    std::string want = "<: " + longLine(next, bytes);
    while (next <= count && std::getline(in, line))
        if (line == want && ++next <= count) want = "<: " + longLine(next, bytes);
    return next == count + 1;
}

}  // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 5000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::size_t lineBytes = std::size_t(argc > 3 ? std::atol(argv[3]) : 100) * 1000000;
    const char* other = std::getenv("PIMBREL");
    const std::string pimbrel = other && *other ? other : PIMBREL_BINARY;
    char tmpl[] = "/tmp/pimbrel-seq-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const std::string work = tmpl;
    const std::string count = std::to_string(lines);
    std::ofstream(work + "/seq.pmb", std::ios::binary) << "RUNDOS;SEQ;1 " + count + ";\r\n";
    std::ofstream(work + "/reader.py") << "import sys\n"
                                          "out = open(sys.argv[1], 'w')\n"
                                          "for line in sys.stdin:\n"
                                          "    out.write('<: ' + line)\n";
    auto fail = [&] {
        fs::remove_all(work);
        return 1;
    };
    auto everyLine = [&](const Peer& p) { return holdsEveryLine(p.output, lines); };
    const std::string seq = "seq 1 " + count;
    const std::string sed = " | sed 's/^/<: /'";

    std::vector<Peer> toLog = {
        {"pimbrel",
         {pimbrel, "--console", "--log", "pimbrel.log", "seq.pmb"},
         "",
         work + "/pimbrel.log",
         {}},
        {"python reader",
         {"sh", "-c", seq + " | python3 reader.py python.log"},
         "",
         work + "/python.log",
         {}},
        {"sed", {"sh", "-c", seq + sed}, work + "/sed.log", work + "/sed.log", {}},
    };
    if (!runRounds(toLog, rounds, work, everyLine)) return fail();
    printRatios((count + " lines to --log, " + std::to_string(rounds) + " rounds").c_str(), toLog);

    std::vector<Peer> toTerminal = {
        {"pimbrel", {pimbrel, "--console", "seq.pmb"}, work + "/out.log", work + "/out.log", {}},
        {"sed", {"sh", "-c", seq + sed}, work + "/sed.log", work + "/sed.log", {}},
    };
    if (!runRounds(toTerminal, rounds, work, everyLine)) return fail();
    printRatios((count + " lines on standard output into a file").c_str(), toTerminal);

    constexpr long kLongLines = 200000;
    constexpr std::size_t kLongBytes = 500;
    {
        std::ofstream text(work + "/lines.txt", std::ios::binary);
        for (long n = 1; n <= kLongLines; ++n) text << longLine(n, kLongBytes) << '\n';
    }
    std::ofstream(work + "/lines.pmb", std::ios::binary) << "RUNDOS;cat;lines.txt;\r\n";
    std::vector<Peer> longLines = {
        {"pimbrel",
         {pimbrel, "--console", "--log", "pimbrel-long.log", "lines.pmb"},
         "",
         work + "/pimbrel-long.log",
         {}},
        {"sed",
         {"sh", "-c", "cat lines.txt" + sed},
         work + "/sed-long.log",
         work + "/sed-long.log",
         {}},
    };
    if (!runRounds(longLines, rounds, work,
                   [&](const Peer& p) { return holdsLongLines(p.output, kLongLines, kLongBytes); }))
        return fail();
    printRatios("200000 lines of 500 bytes to --log", longLines);

    std::ofstream(work + "/line.txt", std::ios::binary) << std::string(lineBytes, 'x');
    std::ofstream(work + "/line.pmb", std::ios::binary) << "RUNDOS;cat;line.txt;\r\n";
    std::vector<Peer> line = {
        {"pimbrel",
         {pimbrel, "--console", "line.pmb"},
         work + "/pimbrel-line.log",
         work + "/pimbrel-line.log",
         {}},
        {"cat",
         {"sh", "-c", "cat line.txt | cat"},
         work + "/cat-line.log",
         work + "/cat-line.log",
         {}},
    };
    if (!runRounds(line, rounds, work, [&](const Peer& p) {
            return holdsLine(p.output, &p == &line[0] ? "<: " : "", lineBytes, 'x');
        }))
        return fail();
    printRatios(
        ("one line of " + std::to_string(lineBytes / 1000000) + " MB without a line end").c_str(),
        line);
    fs::remove_all(work);
    return 0;
}
