// A console program's output captured into the log, against the tools a
// user would otherwise write: `RUNDOS;SEQ;1 1000000;` in console mode with
// the log going to a file, against a Python reader that prefixes each line
// of `seq 1 1000000` with "<: " and writes it to a file, and against
// `seq | sed 's/^/<: /'`. Whole processes are timed, the three in turn over
// several rounds; each output is checked to hold every line before the
// medians and ratios are printed.
//
//   console_seq [LINES [ROUNDS]]   (1000000 lines, 5 rounds)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Processes.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    char tmpl[] = "/tmp/pimbrel-seq-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const std::string work = tmpl;
    const std::string count = std::to_string(lines);
    std::ofstream(work + "/seq.pmb", std::ios::binary) << "RUNDOS;SEQ;1 " + count + ";\r\n";
    std::ofstream(work + "/reader.py") << "import sys\n"
                                          "out = open(sys.argv[1], 'w')\n"
                                          "for line in sys.stdin:\n"
                                          "    out.write('<: ' + line)\n";

    struct Peer {
        const char* name;
        std::vector<std::string> argv;
        std::string output;
        std::vector<double> times;
    };
    std::vector<Peer> peers = {
        {"pimbrel", {PIMBREL_BINARY, "--console", "seq.pmb"}, work + "/pimbrel.log", {}},
        {"python reader",
         {"sh", "-c", "seq 1 " + count + " | python3 reader.py python.log"},
         work + "/python.log",
         {}},
        {"sed", {"sh", "-c", "seq 1 " + count + " | sed 's/^/<: /'"}, work + "/sed.log", {}},
    };
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < peers.size(); ++k) {
            Peer& p = peers[(k + std::size_t(round)) % peers.size()];  // a new order each round
            // The Python reader writes its own file; its standard output goes nowhere.
            const std::string out = p.output == work + "/python.log" ? "/dev/null" : p.output;
            const double t = runTimed(p.argv, work, out);
            if (t < 0 || !holdsEveryLine(p.output, lines)) {
                std::printf("%s: the run failed or its output lacks lines\n", p.name);
                fs::remove_all(work);
                return 1;
            }
            p.times.push_back(t);
        }
    }
    const double ours = median(peers[0].times);
    std::printf("%ld lines, %d rounds, medians:\n", lines, rounds);
    for (const Peer& p : peers)
        std::printf("  %-14s %8.1f ms   pimbrel / this %.2f\n", p.name, median(p.times) * 1000,
                    ours / median(p.times));
    fs::remove_all(work);
    return 0;
}
