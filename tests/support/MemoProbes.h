// What the memo tests look at: the regions a widget was asked to paint, the
// pixels the window system holds, and a memo shown and settled.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QScreen>
#include <QStyleHints>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <string>

// Distance of `c` from the segment between `a` and `b` in RGB: a glyph pixel
// is its colour blended with the cell's background, so it lies on that
// segment.
inline double offSegment(QColor c, QColor a, QColor b) {
    const double ax = a.red(), ay = a.green(), az = a.blue();
    const double dx = b.red() - ax, dy = b.green() - ay, dz = b.blue() - az;
    const double len = dx * dx + dy * dy + dz * dz;
    double t =
        len > 0 ? ((c.red() - ax) * dx + (c.green() - ay) * dy + (c.blue() - az) * dz) / len : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = ax + t * dx - c.red(), ey = ay + t * dy - c.green(),
                 ez = az + t * dz - c.blue();
    return std::sqrt(ex * ex + ey * ey + ez * ez);
}

inline double distance(QColor a, QColor b) {
    return offSegment(a, b, b);
}

// Everything a widget was asked to paint, in its own coordinates.
class TPaintRegions : public QObject {
public:
    explicit TPaintRegions(QWidget* watched) { watched->installEventFilter(this); }
    QRegion painted;
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        return false;
    }
};

// What the window system holds of `widget`: the backing store as scrolls and
// partial paints left it. grab() would not do, since it paints the widget afresh.
inline QImage onScreen(QWidget* widget) {
    QWidget* window = widget->window();
    const QPoint at = widget->mapTo(window, QPoint(0, 0));
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Empty when the two pictures match, else where they first differ.
inline std::string firstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return {};
}

// A memo of `Memo`'s kind, 400 x 300, shown before each test.
template <typename Memo>
class ShownMemo : public ::testing::Test {
protected:
    void SetUp() override {
        // A blinking caret would make two pictures of one state differ.
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        memo.resize(400, 300);
        memo.show();
        settle();
    }

    // Two turns: one for what was posted, one for what that posted.
    static void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    Memo memo;
};
