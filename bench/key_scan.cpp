// Scanning the visible window with the main window's six rules must cost the
// same however long the log above it is. Scans 60 visible lines below 1,000
// and below 1,000,000 lines of log and prints both times and their ratio.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "colorlog/ColMemo.h"
#include "runner/Design.h"

namespace {

std::string logLine(int i) {
    switch (i % 6) {
        case 0:
            return "Copy /data/file" + std::to_string(i) + ".txt to /save";
        case 1:
            return "RESULT: Current directory /home/user/jobs";
        case 2:
            return "<: output line " + std::to_string(i) + " of the console program";
        case 3:
            return "ERROR: Can not find /data/missing" + std::to_string(i);
        case 4:
            return "NOTE: Type \"pimbrel /?\" for the quick help";
        default:
            return "Go to LOOP" + std::to_string(i % 7) + " :LOOP";
    }
}

struct Log {
    std::string text;
    std::size_t windowStart = 0;
};

Log makeLog(int linesBefore, int visible) {
    Log log;
    for (int i = 0; i < linesBefore + visible; ++i) {
        if (i == linesBefore) log.windowStart = log.text.size();
        log.text += logLine(i);
        log.text += "\r\n";
    }
    log.text.resize(log.text.size() - 2);
    return log;
}

double nsPerScan(const Log& log, int rounds) {
    TScanOwner owner;
    TDrawRules rules(&owner);
    TFormDesign::instance().loadColorRules("Memo1", rules);
    TKeyDescrList list(100);
    const char* text = log.text.data();
    const int limit = int(log.text.size());
    std::size_t found = 0;
    QElapsedTimer t;
    t.start();
    for (int r = 0; r < rounds; ++r) {
        owner.resetCoveredRange();
        list.markAllFree();
        rules.ParseRules();
        int index = 0;
        for (int k = 0; k < rules.Count(); ++k)
            if (rules[k].Enabled)
                index = rules[k].FindKeys(index, text, text + log.windowStart, limit, list);
        found += std::size_t(index);
    }
    double ns = double(t.nsecsElapsed()) / rounds;
    if (found == 0) std::printf("warning: nothing found\n");
    return ns;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    constexpr int kVisible = 60;
    constexpr int kRounds = 2000;
    Log small = makeLog(1000, kVisible);
    Log large = makeLog(1000000, kVisible);
    std::vector<double> a, b;
    for (int rep = 0; rep < 7; ++rep) {
        a.push_back(nsPerScan(small, kRounds));
        b.push_back(nsPerScan(large, kRounds));
    }
    double s = median(a), l = median(b);
    double ratio = l / s;
    std::printf("key scan: %d visible lines, six rules of Memo1, median of 7 x %d scans\n",
                kVisible, kRounds);
    std::printf("  below     1,000 lines (%9zu bytes)  %8.1f us per scan\n", small.text.size(),
                s / 1000);
    std::printf("  below 1,000,000 lines (%9zu bytes)  %8.1f us per scan\n", large.text.size(),
                l / 1000);
    std::printf("  ratio %.3f  %s (target: within 20%%)\n", ratio,
                ratio >= 0.8 && ratio <= 1.2 ? "PASS" : "FAIL");
    return 0;
}
