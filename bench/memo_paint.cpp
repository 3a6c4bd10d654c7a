// A full paint of the colour log must cost what is visible, not what the log
// holds. One full paint of an 800 x 600 view with the main window's six
// rules, below 1,000 lines of log (the peer) and below 1,000,000 (ours),
// alternated over 7 rounds; medians and their ratio.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "LogLines.h"
#include "colorlog/ColorMemo.h"
#include "runner/DesignedFont.h"
#include "runner/FormDesign.h"

namespace {

constexpr int kPaintsPerRound = 200;
constexpr int kRounds = 7;

struct TView {
    QWidget window;
    TColorMemo* memo;
    explicit TView(int lines) {
        memo = new TColorMemo(&window);
        TFormDesign::instance().loadColorRules("Memo1", memo->ColorRules());
        memo->setFont(designedFont("Memo1"));
        for (int i = 0; i < lines; ++i) memo->appendLine(logLine(i));
        window.resize(800, 600);
        memo->resize(800, 600);
        window.show();
        QApplication::processEvents();
    }
    double nsPerPaint() {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kPaintsPerRound; ++i) memo->viewport()->repaint();
        return double(t.nsecsElapsed()) / kPaintsPerRound;
    }
    // The work check: the window shows red (errors) and teal (console lines).
    bool coloured() {
        const QImage shot = memo->viewport()->grab().toImage();
        bool red = false, teal = false;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                red = red || (c.red() > 200 && c.green() < 60 && c.blue() < 60);
                teal = teal || (c.red() < 60 && c.green() > 100 && c.blue() > 100 &&
                                std::abs(c.green() - c.blue()) < 30);
            }
        return red && teal;
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TView small(1000);
    TView large(1000000);
    if (!small.coloured() || !large.coloured()) {
        std::printf("memo paint: the views do not show their colours; no figure\n");
        return 1;
    }
    std::vector<double> peer, ours;
    for (int r = 0; r < kRounds; ++r) {
        peer.push_back(small.nsPerPaint());
        ours.push_back(large.nsPerPaint());
    }
    const double s = median(peer), l = median(ours);
    std::printf(
        "memo paint: one full paint of an 800x600 view, six rules, median of %d rounds x "
        "%d paints\n",
        kRounds, kPaintsPerRound);
    std::printf("  below     1,000 lines  %8.1f us per paint\n", s / 1000);
    std::printf("  below 1,000,000 lines  %8.1f us per paint\n", l / 1000);
    std::printf("  goal <= 1.2  %s\n", l / s <= 1.2 ? "PASS" : "FAIL");
    std::printf("paint 1M/1k: %.3f\n", l / s);
    return 0;
}
