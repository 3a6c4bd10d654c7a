// A console program's output captured into the log, against the tools a
// user would otherwise write: `RUNDOS;SEQ;1 1000000;` in console mode with
// the log going to a file, against a Python reader that prefixes each line
// of `seq 1 1000000` with "<: " and writes it to a file, and against
// `seq | sed 's/^/<: /'`. Whole processes are timed, the three in turn over
// several rounds; each output is checked to hold every line before the
// medians and ratios are printed.
//
// Then one line of 100 MB without a line end, as minified JSON or
// `base64 -w0` give: `RUNDOS;cat;line.txt;` with the log going to a file,
// against `cat line.txt | cat` into a file of the same kind; each output is
// checked to hold the line's bytes.
//
//   console_seq [LINES [ROUNDS [LINE_MB]]]   (1000000 lines, 5 rounds, 100 MB)
#include <unistd.h>

#include <algorithm>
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

struct Peer {
    const char* name;
    std::vector<std::string> argv;
    std::string output;
    std::vector<double> times;
};

// Runs the peers in turn over `rounds`, a new order each round, each output
// checked by `holds`; false when a run failed.
template <typename Holds>
bool runRounds(std::vector<Peer>& peers, int rounds, const std::string& work, Holds holds) {
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < peers.size(); ++k) {
            Peer& p = peers[(k + std::size_t(round)) % peers.size()];
            // The Python reader writes its own file; its standard output goes nowhere.
            const std::string out = p.output == work + "/python.log" ? "/dev/null" : p.output;
            const double t = runTimed(p.argv, work, out);
            if (t < 0 || !holds(p.output)) {
                std::printf("%s: the run failed or its output lacks lines\n", p.name);
                return false;
            }
            p.times.push_back(t);
        }
    }
    return true;
}

void printRatios(const std::vector<Peer>& peers) {
    const double ours = median(peers[0].times);
    for (const Peer& p : peers)
        std::printf("  %-14s %8.1f ms   pimbrel / this %.2f\n", p.name, median(p.times) * 1000,
                    ours / median(p.times));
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

}  // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::size_t lineBytes = std::size_t(argc > 3 ? std::atol(argv[3]) : 100) * 1000000;
    char tmpl[] = "/tmp/pimbrel-seq-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const std::string work = tmpl;
    const std::string count = std::to_string(lines);
    std::ofstream(work + "/seq.pmb", std::ios::binary) << "RUNDOS;SEQ;1 " + count + ";\r\n";
    std::ofstream(work + "/reader.py") << "import sys\n"
                                          "out = open(sys.argv[1], 'w')\n"
                                          "for line in sys.stdin:\n"
                                          "    out.write('<: ' + line)\n";

    std::vector<Peer> peers = {
        {"pimbrel", {PIMBREL_BINARY, "--console", "seq.pmb"}, work + "/pimbrel.log", {}},
        {"python reader",
         {"sh", "-c", "seq 1 " + count + " | python3 reader.py python.log"},
         work + "/python.log",
         {}},
        {"sed", {"sh", "-c", "seq 1 " + count + " | sed 's/^/<: /'"}, work + "/sed.log", {}},
    };
    if (!runRounds(peers, rounds, work,
                   [&](const std::string& output) { return holdsEveryLine(output, lines); })) {
        fs::remove_all(work);
        return 1;
    }
    std::printf("%ld lines, %d rounds, medians:\n", lines, rounds);
    printRatios(peers);

    std::ofstream(work + "/line.txt", std::ios::binary) << std::string(lineBytes, 'x');
    std::ofstream(work + "/line.pmb", std::ios::binary) << "RUNDOS;cat;line.txt;\r\n";
    std::vector<Peer> line = {
        {"pimbrel", {PIMBREL_BINARY, "--console", "line.pmb"}, work + "/pimbrel-line.log", {}},
        {"cat", {"sh", "-c", "cat line.txt | cat"}, work + "/cat-line.log", {}},
    };
    if (!runRounds(line, rounds, work, [&](const std::string& output) {
            return holdsLine(output, output == line[0].output ? "<: " : "", lineBytes, 'x');
        })) {
        fs::remove_all(work);
        return 1;
    }
    std::printf("one line of %zu MB without a line end, %d rounds, medians:\n", lineBytes / 1000000,
                rounds);
    printRatios(line);
    fs::remove_all(work);
    return 0;
}
