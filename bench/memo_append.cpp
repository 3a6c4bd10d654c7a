// Appending log lines to a shown, end-following TMemo against QPlainTextEdit.
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <malloc.h>

#include <charconv>
#include <cstdio>
#include <string_view>

#include "colorlog/Memo.h"

namespace {

constexpr int kOurLines = 1000000;
constexpr int kPeerLines = 20000;
constexpr int kLinesPerEventTurn = 1000;
constexpr double kSpeedTarget = 50.0;
constexpr double kOverheadTarget = 48.0;

std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// "line N of the log: some text", built without allocating.
class TLineMaker {
public:
    std::string_view make(int n) {
        static constexpr std::string_view kHead = "line ";
        static constexpr std::string_view kTail = " of the log: some text";
        char* out = buffer_;
        out = std::copy(kHead.begin(), kHead.end(), out);
        out = std::to_chars(out, buffer_ + sizeof buffer_, n).ptr;
        out = std::copy(kTail.begin(), kTail.end(), out);
        return {buffer_, static_cast<std::size_t>(out - buffer_)};
    }

private:
    char buffer_[64];
};

struct TResult {
    double microsPerLine;
    double overheadPerLine;
};

// Lines arrive in bursts with the event loop turning in between, as in a run.
template <typename Append>
TResult measure(int lines, Append append) {
    TLineMaker maker;
    std::size_t textBytes = 0;
    QCoreApplication::processEvents();
    const std::size_t heapBefore = heapInUse();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < lines; ++i) {
        const std::string_view line = maker.make(i);
        textBytes += line.size();
        append(line);
        if ((i + 1) % kLinesPerEventTurn == 0) QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    const double micros = static_cast<double>(clock.nsecsElapsed()) / 1000.0;
    const double heapGrowth = static_cast<double>(heapInUse()) - static_cast<double>(heapBefore);
    return {micros / lines, (heapGrowth - static_cast<double>(textBytes)) / lines};
}

const char* verdict(bool pass) {
    return pass ? "PASS" : "FAIL";
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    TResult ours{};
    bool followed = false;
    {
        TMemo memo;
        memo.resize(800, 600);
        memo.show();
        ours = measure(kOurLines, [&](std::string_view line) { memo.appendLine(line); });
        followed = memo.followsEnd() &&
                   memo.firstVisibleLine() == memo.verticalScrollBar()->maximum() &&
                   memo.firstVisibleLine() + memo.visibleRowCount() == kOurLines;
    }

    TResult peer{};
    {
        QPlainTextEdit edit;
        edit.setReadOnly(true);
        edit.resize(800, 600);
        edit.show();
        peer = measure(kPeerLines, [&](std::string_view line) {
            edit.appendPlainText(
                QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
        });
    }

    const double ratio = peer.microsPerLine / ours.microsPerLine;
    const char* const row = "%-32s %8d lines %8.3f us/line %7.1f bytes/line beyond text\n";
    std::printf(row, "TMemo::appendLine", kOurLines, ours.microsPerLine, ours.overheadPerLine);
    std::printf(row, "QPlainTextEdit::appendPlainText", kPeerLines, peer.microsPerLine,
                peer.overheadPerLine);
    std::printf("view followed the end: %s\n", followed ? "yes" : "NO");
    std::printf("speed:  %.1fx faster (target >= %.0fx)  %s\n", ratio, kSpeedTarget,
                verdict(ratio >= kSpeedTarget));
    std::printf("memory: %.1f bytes/line beyond the text (target <= %.0f)  %s\n",
                ours.overheadPerLine, kOverheadTarget,
                verdict(ours.overheadPerLine <= kOverheadTarget));
    std::fflush(stdout);
    return 0;
}
