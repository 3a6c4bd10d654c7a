// A paint's colour scan must cost the same however long the log above the
// visible window is. Each round does what a paint does: fetch the text from
// the look-back line to the cut out of the text store, then scan it with the
// main window's six rules. Below 1,000 lines (the peer) and below 1,000,000
// lines (ours), alternated over 7 rounds; medians and their ratio.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "LogLines.h"
#include "colorlog/DrawRules.h"
#include "colorlog/KeyDescr.h"
#include "colorlog/ScanState.h"
#include "colorlog/TextStore.h"
#include "runner/FormDesign.h"

namespace {

constexpr int kVisible = 60;
constexpr int kScansPerRound = 2000;
constexpr int kRounds = 7;

// A log of `linesBefore` lines above a window of kVisible lines at its end.
struct TLog {
    TTextStore store;
    std::size_t firstVisible = 0;
    explicit TLog(int linesBefore) {
        for (int i = 0; i < linesBefore + kVisible; ++i) store.appendLine(logLine(i));
        firstVisible = std::size_t(linesBefore);
    }
};

struct TScan {
    double nsPerPaint;
    std::size_t keysFound;
};

TScan scanRound(const TLog& log) {
    TScanState state;
    TDrawRules rules;
    TFormDesign::instance().loadColorRules("Memo1", rules);
    TKeyDescrList list(100);
    std::size_t found = 0;
    std::string text;
    QElapsedTimer t;
    t.start();
    for (int r = 0; r < kScansPerRound; ++r) {
        state.resetCoveredRange();
        list.markAllFree();
        rules.ParseRules();
        // The look-back of the first rule's KeyMaxHeight, and the cut after
        // the last fully visible line.
        const std::size_t back = std::size_t(std::max(0, rules[0].KeyMaxHeight - 1));
        const std::size_t from = log.firstVisible > back ? log.firstVisible - back : 0;
        const std::size_t last = log.firstVisible + kVisible - 1;
        const std::int64_t start = log.store.lineIndex(from);
        const std::int64_t cut =
            log.store.lineIndex(last) + std::int64_t(log.store.lineLength(last));
        text = log.store.textRange(start, cut);
        state.setTextBase(std::int32_t(start));
        int index = 0;
        for (int k = 0; k < rules.Count(); ++k)
            if (rules[k].Enabled)
                index = rules[k].FindKeys(state, index, text.data(), text.data(), int(text.size()),
                                          list);
        found += std::size_t(index);
    }
    return {double(t.nsecsElapsed()) / kScansPerRound, found / kScansPerRound};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TLog small(1000);
    TLog large(1000000);
    std::vector<double> peer, ours;
    std::size_t keysSmall = 0, keysLarge = 0;
    for (int round = 0; round < kRounds; ++round) {
        TScan a = scanRound(small);
        TScan b = scanRound(large);
        peer.push_back(a.nsPerPaint);
        ours.push_back(b.nsPerPaint);
        keysSmall = a.keysFound;
        keysLarge = b.keysFound;
    }
    // Both windows show the same kind of lines: the scans must have found keys,
    // and about as many.
    if (keysSmall == 0 || keysLarge == 0 || keysSmall * 2 < keysLarge ||
        keysLarge * 2 < keysSmall) {
        std::printf("key scan: the scans found %zu and %zu keys; no figure\n", keysSmall,
                    keysLarge);
        return 1;
    }
    const double s = median(peer), l = median(ours);
    const double ratio = l / s;
    std::printf(
        "key scan: fetch + scan of %d visible lines, six rules of the log, "
        "median of %d rounds x %d paints\n",
        kVisible, kRounds, kScansPerRound);
    std::printf("  below     1,000 lines (%9llu bytes)  %8.1f us per paint, %zu keys\n",
                static_cast<unsigned long long>(small.store.byteCount()), s / 1000, keysSmall);
    std::printf("  below 1,000,000 lines (%9llu bytes)  %8.1f us per paint, %zu keys\n",
                static_cast<unsigned long long>(large.store.byteCount()), l / 1000, keysLarge);
    std::printf("  ratio %.3f  %s (target: within 20%%)\n", ratio,
                ratio >= 0.8 && ratio <= 1.2 ? "PASS" : "FAIL");
    return 0;
}
