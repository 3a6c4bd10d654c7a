// The colour log against QPlainTextEdit: lines appended to a view that follows the end,
// per tick and batched.
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>

#include <malloc.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "OnScreen.h"
#include "colorlog/ColorMemo.h"
#include "runner/FormDesign.h"

namespace {

constexpr int kRounds = 5;
constexpr QSize kViewSize(800, 600);
constexpr int kBatchLines = 1000;
// Ticking a million lines one by one would take longer than the whole run may; the
// cost of a tick is measured over this many ticks at the end of a log that was
// brought to size in batches first.
constexpr int kTimedTicks = 20000;
constexpr int kOurSizes[] = {100000, 1000000};
// The peer is too slow to reach our sizes; it is measured at two sizes and, if its
// cost per line stays flat, extrapolated.
constexpr int kPeerSmall = 5000;
constexpr int kPeerLarge = 20000;
constexpr double kFlatTolerance = 0.25;
// A tick whose paint does not arrive within this many turns counts as unpainted.
constexpr int kMaxTurnsPerPaint = 10;
constexpr double kTickTarget = 10.0;
// A batch goes to the peer in one call, its fastest way, so the lead is
// smaller than per tick.
constexpr double kBatchTarget = 5.0;
constexpr double kOverheadTarget = 48.0;

std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// "line N of the log: some text", every third an error and every third a
// note, so that the colours have work to do; built without allocating.
class TLineMaker {
public:
    std::string_view make(int n) {
        static constexpr std::string_view kHeads[] = {"line ", "ERROR: line ", "NOTE: line "};
        static constexpr std::string_view kTail = " of the log: some text";
        const std::string_view head = kHeads[n % 3];
        char* out = buffer_;
        out = std::copy(head.begin(), head.end(), out);
        out = std::to_chars(out, buffer_ + sizeof buffer_, n).ptr;
        out = std::copy(kTail.begin(), kTail.end(), out);
        return {buffer_, static_cast<std::size_t>(out - buffer_)};
    }

private:
    char buffer_[64];
};

class TPaintCounter : public QObject {
public:
    explicit TPaintCounter(QWidget* watched) { watched->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// A view that skipped or botched a paint shows something else than it paints afresh.
bool showsFreshPicture(QWidget* viewport) {
    const QImage shown = onScreen(viewport);
    viewport->repaint();
    return !shown.isNull() && shown == onScreen(viewport);
}

// The log as the window shows it: a colour memo in a window, with the
// window's six rules, so that every tick pays for its colours too.
class TOurView {
public:
    static constexpr const char* kName = "TColorMemo";
    TOurView() : memo_(new TColorMemo(&window_)) {
        TFormDesign::instance().loadColorRules("Memo1", memo_->ColorRules());
        window_.resize(kViewSize);
        memo_->resize(kViewSize);
        window_.show();
    }
    void append(std::string_view line) { memo_->appendLine(line); }
    // Lines joined by '\n': the memo takes a line a call, as the run gives them.
    void appendBatch(std::string_view lines) {
        for (std::size_t from = 0; from <= lines.size();) {
            const std::size_t end = std::min(lines.find('\n', from), lines.size());
            memo_->appendLine(lines.substr(from, end - from));
            from = end + 1;
        }
    }
    std::size_t lineCount() const { return memo_->store().lineCount(); }
    bool showsLastLine() const {
        const auto last = static_cast<std::int64_t>(lineCount()) - 1;
        return memo_->followsEnd() &&
               memo_->verticalScrollBar()->value() == memo_->verticalScrollBar()->maximum() &&
               memo_->firstVisibleLine() <= last &&
               last < memo_->firstVisibleLine() + memo_->visibleRowCount();
    }
    QWidget* viewport() const { return memo_->viewport(); }

private:
    QWidget window_;
    TColorMemo* memo_;  // owned by window_
};

class TPeerView {
public:
    static constexpr const char* kName = "QPlainTextEdit";
    TPeerView() {
        edit_.setReadOnly(true);
        edit_.resize(kViewSize);
        edit_.show();
    }
    void append(std::string_view line) {
        edit_.appendPlainText(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
    }
    // Lines joined by '\n', in one call: each line a call would make the peer
    // lay out and scroll once per line where a batch pays once.
    void appendBatch(std::string_view lines) {
        edit_.appendPlainText(
            QString::fromUtf8(lines.data(), static_cast<qsizetype>(lines.size())));
    }
    std::size_t lineCount() const {
        return edit_.document()->isEmpty() ? 0 : static_cast<std::size_t>(edit_.blockCount());
    }
    bool showsLastLine() const {
        const QRect last = edit_.cursorRect(QTextCursor(edit_.document()->lastBlock()));
        return edit_.verticalScrollBar()->value() == edit_.verticalScrollBar()->maximum() &&
               edit_.viewport()->rect().contains(last);
    }
    QWidget* viewport() const { return edit_.viewport(); }

private:
    QPlainTextEdit edit_;
};

struct TRun {
    double microsPerLine = 0;
    double overheadPerLine = 0;  // meaningful only for a run from an empty view
    double turnsPerPaint = 0;
    bool worked = false;
};

// Appends `untimed` lines in batches to bring the view to size, then times `timed`
// more lines, `perTurn` of them before each turn of the event loop. A turn lasts
// until the view has painted: the cost of showing the lines is part of the figure.
// More than one line a turn goes to the view in one call, joined, so that each
// view takes a batch the fastest way it has.
template <typename View>
TRun measure(int untimed, int timed, int perTurn) {
    View view;
    TPaintCounter counter(view.viewport());
    TLineMaker maker;
    int unpainted = 0;
    int turns = 0;
    int paintedTurns = 0;
    const auto turn = [&] {
        const int before = counter.paints;
        int spent = 0;
        do {
            QCoreApplication::processEvents();
            ++spent;
        } while (counter.paints == before && spent < kMaxTurnsPerPaint);
        turns += spent;
        ++paintedTurns;
        unpainted += counter.paints == before;
    };
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    int n = 0;
    for (; n < untimed; ++n) {
        view.append(maker.make(n));
        if ((n + 1) % kBatchLines == 0) QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    turns = paintedTurns = unpainted = 0;

    std::size_t textBytes = 0;
    std::string batch;
    batch.reserve(std::size_t(perTurn) * 64);
    const auto flush = [&] {
        if (batch.empty()) return;
        batch.pop_back();  // the last line's '\n'
        view.appendBatch(batch);
        batch.clear();
    };
    const std::size_t heapBefore = heapInUse();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < timed; ++i, ++n) {
        const std::string_view line = maker.make(n);
        textBytes += line.size();
        if (perTurn == 1) {
            view.append(line);
        } else {
            batch.append(line).push_back('\n');
        }
        if ((i + 1) % perTurn == 0) {
            flush();
            turn();
        }
    }
    if (timed % perTurn != 0) {
        flush();
        turn();
    }
    const double micros = static_cast<double>(clock.nsecsElapsed()) / 1000.0;
    const double heapGrowth = static_cast<double>(heapInUse()) - static_cast<double>(heapBefore);

    TRun run;
    run.microsPerLine = micros / timed;
    run.overheadPerLine = (heapGrowth - static_cast<double>(textBytes)) / timed;
    run.turnsPerPaint = static_cast<double>(turns) / std::max(1, paintedTurns);
    run.worked = view.lineCount() == static_cast<std::size_t>(n) && view.showsLastLine() &&
                 unpainted == 0 && showsFreshPicture(view.viewport());
    return run;
}

struct TSeries {
    std::vector<TRun> runs;

    void add(const TRun& run) { runs.push_back(run); }
    bool worked() const {
        return std::all_of(runs.begin(), runs.end(), [](const TRun& r) { return r.worked; });
    }
    double median(double TRun::*field) const {
        std::vector<double> values;
        for (const TRun& r : runs) values.push_back(r.*field);
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }
};

const char* verdict(bool pass) {
    return pass ? "PASS" : "FAIL";
}

struct TMode {
    TMode(const char* heading, int linesPerTurn, double goal)
        : title(heading), perTurn(linesPerTurn), target(goal) {}

    const char* title;
    int perTurn;
    double target;
    TSeries ours[std::size(kOurSizes)];
    TSeries peerSmall;
    TSeries peerLarge;
};

void runRound(TMode& mode) {
    const bool perTick = mode.perTurn == 1;
    for (std::size_t s = 0; s < std::size(kOurSizes); ++s) {
        const int size = kOurSizes[s];
        mode.ours[s].add(perTick ? measure<TOurView>(size - kTimedTicks, kTimedTicks, 1)
                                 : measure<TOurView>(0, size, mode.perTurn));
        // Alternating keeps a drift of the machine from favouring either side.
        TSeries& peer = s == 0 ? mode.peerSmall : mode.peerLarge;
        peer.add(measure<TPeerView>(0, s == 0 ? kPeerSmall : kPeerLarge, mode.perTurn));
    }
}

void report(const TMode& mode) {
    std::printf("\n%s\n", mode.title);
    const char* const row = "  %-15s %8d lines %10.3f us/line   %.2f turns per paint  %s\n";
    const auto line = [&](const char* name, int lines, const TSeries& series, const char* note) {
        std::printf(row, name, lines, series.median(&TRun::microsPerLine),
                    series.median(&TRun::turnsPerPaint), note);
    };
    char tickedNote[96];
    std::snprintf(tickedNote, sizeof tickedNote,
                  "(last %d lines ticked; the rest appended in batches, untimed)", kTimedTicks);
    const bool perTick = mode.perTurn == 1;
    for (std::size_t s = 0; s < std::size(kOurSizes); ++s)
        line(TOurView::kName, kOurSizes[s], mode.ours[s], perTick ? tickedNote : "(from empty)");
    line(TPeerView::kName, kPeerSmall, mode.peerSmall, "(from empty)");
    line(TPeerView::kName, kPeerLarge, mode.peerLarge, "(from empty)");

    const double small = mode.peerSmall.median(&TRun::microsPerLine);
    const double large = mode.peerLarge.median(&TRun::microsPerLine);
    const double drift = large / small - 1.0;
    const bool flat = std::abs(drift) <= kFlatTolerance;
    std::printf("  peer cost per line from %d to %d lines: %+.1f%%, %s %.0f%%)%s\n", kPeerSmall,
                kPeerLarge, drift * 100.0, flat ? "flat (within" : "NOT flat (beyond",
                kFlatTolerance * 100.0,
                flat ? ": extrapolated to our sizes" : ": extrapolation unsound");

    bool worked = mode.peerSmall.worked() && mode.peerLarge.worked();
    for (const TSeries& series : mode.ours) worked = worked && series.worked();
    if (!worked) {
        std::printf(
            "  work check FAILED: a view lost lines, left the end or skipped a paint;"
            " no ratio\n");
        std::printf("  goal: >= %.0fx at %d lines  FAIL\n", mode.target, kOurSizes[1]);
        return;
    }
    std::printf(
        "  work check: every line stored, last line in view, every turn painted,"
        " screen equals a fresh paint\n");
    double ratioAtGoal = 0;
    for (std::size_t s = 0; s < std::size(kOurSizes); ++s) {
        const double ratio = large / mode.ours[s].median(&TRun::microsPerLine);
        std::printf(
            "  %-15s %8d lines %10.3f us/line   extrapolated from %d lines"
            "   ratio %.1fx\n",
            TPeerView::kName, kOurSizes[s], large, kPeerLarge, ratio);
        ratioAtGoal = ratio;
    }
    std::printf("  goal: >= %.0fx at %d lines  %s\n", mode.target, kOurSizes[1],
                verdict(flat && ratioAtGoal >= mode.target));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    TMode tick("per tick: one line, then one turn of the event loop that paints it", 1,
               kTickTarget);
    TMode batch("batch: 1000 lines, then one turn of the event loop that paints them", kBatchLines,
                kBatchTarget);
    for (int round = 0; round < kRounds; ++round) {
        runRound(tick);
        runRound(batch);
    }

    std::printf(
        "Appending lines to a shown %dx%d view that follows the end; median of %d rounds,"
        " ours and the peer alternated\n",
        kViewSize.width(), kViewSize.height(), kRounds);
    report(tick);
    report(batch);
    const double overhead = batch.ours[1].median(&TRun::overheadPerLine);
    std::printf("\nmemory: %.1f bytes/line beyond the text at %d lines (target <= %.0f)  %s\n",
                overhead, kOurSizes[1], kOverheadTarget, verdict(overhead <= kOverheadTarget));
    std::fflush(stdout);
    return 0;
}
