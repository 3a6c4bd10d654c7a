// Finding in a long log: the matches of a word in 10 M lines counted by the
// store's search, in the slices the find bar reads between events, against
// `grep -c` over the same text in a file; and the whole log saved as the
// window saves it, against `cp` of a file of the same size.
//
// grep -c counts lines with a match, the bar counts matches: the word is put
// at most once in a line, and the bench checks that our matches and our
// lines with a match are the same number before it compares that with grep.
// Rounds alternate ours and the peer; medians of wall and CPU time.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LogLines.h"
#include "Processes.h"
#include "colorlog/FindBar.h"
#include "colorlog/LogSave.h"
#include "colorlog/LogSearch.h"
#include "colorlog/TextStore.h"

namespace {

constexpr int kLines = 10'000'000;
constexpr int kRounds = 5;
constexpr double kTarget = 2.0;

// The word, at most once a line: exact on every 7th, in other letter case
// on every 13th that is not a 7th.
std::string lineOf(int i) {
    std::string line = logLine(i);
    if (i % 7 == 0)
        line += " needle";
    else if (i % 13 == 0)
        line += " NeedLe";
    return line;
}

double cpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double childrenCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

struct TTimes {
    double wall = -1;
    double cpu = -1;
};

// The peer run with its output into `out`: its wall time and its CPU time.
TTimes runPeer(const std::vector<std::string>& argv, const std::string& out) {
    const double before = childrenCpuSeconds();
    TTimes t;
    t.wall = runTimed(argv, "/", out);
    t.cpu = childrenCpuSeconds() - before;
    return t;
}

template <typename Work>
TTimes timeOurs(Work&& work) {
    const double cpu = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    TTimes t;
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.cpu = cpuSeconds() - cpu;
    return t;
}

long readNumber(const std::string& path) {
    std::ifstream in(path);
    long n = -1;
    in >> n;
    return n;
}

void report(const char* what, const std::vector<TTimes>& ours, const std::vector<TTimes>& theirs,
            const char* peer, double target) {
    std::vector<double> ow, oc, tw, tc;
    for (const TTimes& t : ours) ow.push_back(t.wall), oc.push_back(t.cpu);
    for (const TTimes& t : theirs) tw.push_back(t.wall), tc.push_back(t.cpu);
    const double wallRatio = median(ow) / median(tw);
    const double cpuRatio = median(oc) / median(tc);
    std::printf(
        "%-16s ours %7.1f ms (cpu %7.1f)   %-8s %7.1f ms (cpu %7.1f)   ratio wall %.2f cpu %.2f"
        "   goal <= %.1f\n",
        what, median(ow) * 1000, median(oc) * 1000, peer, median(tw) * 1000, median(tc) * 1000,
        wallRatio, cpuRatio, target);
}

}  // namespace

int main() {
    ::setenv("LC_ALL", "C", 1);  // grep in bytes, as the bar matches
    char folderName[] = "/tmp/pimbrel-find-XXXXXX";
    if (!::mkdtemp(folderName)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = folderName;
    const std::string text = folder + "/log.txt";

    TTextStore store;
    {
        std::ofstream out(text, std::ios::binary);
        for (int i = 0; i < kLines; ++i) {
            const std::string line = lineOf(i);
            store.appendLine(line);
            out << line << '\n';
        }
    }
    const auto bytes = std::filesystem::file_size(text);
    std::printf("%d lines, %.0f MB, %zu blocks, %d rounds\n", kLines, double(bytes) / 1e6,
                store.blockCount(), kRounds);

    int status = 0;
    for (const bool matchCase : {true, false}) {
        const TLogMatcher matcher("needle", matchCase);
        std::vector<std::string> grep = {"grep", "-c"};
        if (!matchCase) grep.push_back("-i");
        grep.insert(grep.end(), {"needle", text});
        const std::string counted = folder + "/count";
        std::vector<TTimes> ours, theirs;
        for (int round = 0; round < kRounds; ++round) {
            TMatchCounter counter;
            int slices = 0;
            ours.push_back(timeOurs([&] {
                while (!counter.countSome(store, matcher, TFindBar::kSliceBytes)) ++slices;
            }));
            const TMatchCount lines = countMatches(store, matcher, 0, store.lineCount());
            theirs.push_back(runPeer(grep, counted));
            const long grepped = readNumber(counted);
            if (lines.matches != lines.lines || counter.matches() != lines.matches ||
                long(lines.lines) != grepped) {
                std::printf("counts differ: %llu matches, %llu lines with one, grep -c %ld\n",
                            static_cast<unsigned long long>(counter.matches()),
                            static_cast<unsigned long long>(lines.lines), grepped);
                return 1;
            }
            if (round == 0)
                std::printf("%s: %llu matches, in %d slices of %llu MB\n",
                            matchCase ? "match case" : "any case",
                            static_cast<unsigned long long>(counter.matches()), slices + 1,
                            static_cast<unsigned long long>(TFindBar::kSliceBytes >> 20));
        }
        report(matchCase ? "count (case)" : "count (-i)", ours, theirs,
               matchCase ? "grep -c" : "grep -ic", kTarget);
        const double cpuRatio = [&] {
            std::vector<double> oc, tc;
            for (const TTimes& t : ours) oc.push_back(t.cpu);
            for (const TTimes& t : theirs) tc.push_back(t.cpu);
            return median(oc) / median(tc);
        }();
        if (cpuRatio > kTarget) status = 2;
    }

    // The save: the same bytes the file holds, from the store's blocks.
    std::vector<TTimes> ours, theirs;
    const std::string saved = folder + "/saved.txt";
    const std::string copied = folder + "/copied.txt";
    for (int round = 0; round < kRounds; ++round) {
        std::filesystem::remove(saved);
        std::filesystem::remove(copied);
        int error = 0;
        bool ok = true;
        ours.push_back(timeOurs([&] { ok = saveLog(store, saved, error); }));
        theirs.push_back(runPeer({"cp", text, copied}, ""));
        if (!ok || std::filesystem::file_size(saved) != bytes ||
            std::filesystem::file_size(copied) != bytes) {
            std::printf("the save failed (%d) or holds other bytes\n", error);
            return 1;
        }
    }
    if (std::system(("cmp -s " + saved + " " + text).c_str()) != 0) {
        std::printf("the saved log differs from the text\n");
        return 1;
    }
    report("save", ours, theirs, "cp", 1.5);
    std::filesystem::remove_all(folder);
    return status;
}
