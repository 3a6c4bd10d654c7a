// The window at the display's scale. Its designed sizes are logical pixels:
// at a scale of 2 the window, the panel and the button take twice the
// display's pixels, and the log shows as many lines as at a scale of 1. Qt
// reads QT_SCALE_FACTOR once, when the application starts, so each scale is
// measured in a process of its own.
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <cstdio>
#include <string>

#include "FormFixture.h"
#include "Sanitizers.h"
#include "platform/Panel.h"

namespace {

std::string text(QSize s) {
    return std::to_string(s.width()) + "x" + std::to_string(s.height());
}

class WindowAtScale : public FormFixture {};

// At whatever scale this process runs: the window is half the screen as
// counted in the display's pixels, and the line below tells the other test
// what it measured.
TEST_F(WindowAtScale, TakesHalfTheDisplaysPixels) {
    makeForm({"/jobs/missing.pmb"});  // halts with the window open
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const qreal ratio = form->devicePixelRatio();
    const QRect screen = form->screen()->geometry();
    const QSize pixels(int(std::lround(screen.width() * ratio)),
                       int(std::lround(screen.height() * ratio)));
    EXPECT_EQ(text(form->size()),
              text(QSize(pixels.width() / 2, pixels.height() / 2).boundedTo(screen.size())));

    const auto device = [ratio](int logical) { return int(std::lround(logical * ratio)); };
    const QRect button = form->actionButton()->geometry();
    std::printf("measured window %dx%d device %dx%d panel %d button %dx%d lines %d\n",
                form->width(), form->height(), device(form->width()), device(form->height()),
                device(form->panel()->height()), device(button.width()), device(button.height()),
                form->logView()->visibleRowCount());
    std::fflush(stdout);
}

struct TMeasure {
    QSize window, device, button;
    int panel = 0, lines = 0;
};

TMeasure measureAt(const char* scale) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_SCALE_FACTOR", scale);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=WindowAtScale.TakesHalfTheDisplaysPixels"});
    EXPECT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << "at scale " << scale << ":\n" << out.toStdString();
    const QRegularExpression line(
        "measured window (\\d+)x(\\d+) device (\\d+)x(\\d+) panel (\\d+) button (\\d+)x(\\d+) "
        "lines (\\d+)");
    const QRegularExpressionMatch m = line.match(out);
    EXPECT_TRUE(m.hasMatch()) << "at scale " << scale << ":\n" << out.toStdString();
    if (!m.hasMatch()) return {};
    const auto n = [&](int i) { return m.captured(i).toInt(); };
    return {{n(1), n(2)}, {n(3), n(4)}, {n(6), n(7)}, n(5), n(8)};
}

TEST(WindowScales, AtScaleTwoTheWindowTakesTwiceThePixelsAndShowsAsManyLines) {
    PIMBREL_SKIP_QPROCESS_UNDER_TSAN();
    const TMeasure one = measureAt("1");
    const TMeasure two = measureAt("2");
    ASSERT_GT(one.lines, 0);
    EXPECT_EQ(text(two.window), text(one.window)) << "the designed size, in logical pixels";
    EXPECT_EQ(text(two.device), text(one.device * 2));
    EXPECT_EQ(text(two.device), text(two.window * 2));
    EXPECT_EQ(two.panel, one.panel * 2);
    EXPECT_EQ(text(two.button), text(one.button * 2));
    EXPECT_EQ(two.lines, one.lines) << "as many log lines at either scale";
}

}  // namespace
