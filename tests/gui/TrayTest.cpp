// The icon in the notification area: its menu, its colours, and what a
// click on it does. Offscreen there is no notification area, so the window
// minimises where it would hide.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "FormFixture.h"
#include "platform/Screen.h"
#include "platform/Timer.h"
#include "platform/TrayIcon.h"

namespace {

using Lines = std::vector<std::string>;

class Tray : public FormFixture {
protected:
    void SetUp() override { makeForm({"/jobs/daily.pmb"}); }
    QAction* colour(const QString& caption) {
        for (QAction* a : form->iconMenu()->actions())
            if (a->text() == caption) return a;
        return nullptr;
    }
    // The tray shows the image, and the window and the application show it
    // at the sizes a tray takes (the program's icon above them).
    bool shows(int image) const {
        const QIcon tray = form->trayIcon()->currentIcon();
        const qint64 key = form->windowIcon().cacheKey();
        if (form->trayIcon()->ImageIndex() != image || QApplication::windowIcon().cacheKey() != key)
            return false;
        for (int size : {16, 22, 24, 32})
            if (form->windowIcon().pixmap(size, size).toImage() !=
                tray.pixmap(size, size).toImage())
                return false;
        return true;
    }
};

TEST_F(Tray, TheMenuRunsAgainColoursAndExits) {
    QList<QAction*> top = form->menu()->actions();
    ASSERT_EQ(top.size(), 3);
    EXPECT_EQ(top[0]->text(), "Run now");
    EXPECT_EQ(top[1]->text(), "Icon");
    EXPECT_EQ(top[1]->menu(), form->iconMenu());
    EXPECT_EQ(top[2]->text(), "Exit");
    EXPECT_EQ(form->menu()->defaultAction(), nullptr);
    QStringList captions;
    for (QAction* a : form->iconMenu()->actions()) {
        captions << a->text();
        EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
    }
    EXPECT_EQ(captions, (QStringList{"Yellow", "Blue", "B/W", "Cyan", "Dark", "Gray", "Green",
                                     "Light", "Red", "Violet", "Normal"}));
    EXPECT_TRUE(shows(10)) << "the normal icon at the start";
    ASSERT_EQ(form->iconImages().size(), 11u);
    for (const QIcon& icon : form->iconImages()) EXPECT_FALSE(icon.pixmap(16, 16).isNull());
}

TEST_F(Tray, AColourReachesTheTrayTheWindowAndTheApplication) {
    colour("Red")->trigger();
    EXPECT_TRUE(shows(8));
    run("ICON;pink;");
    EXPECT_TRUE(shows(9));
    colour("Normal")->trigger();
    colour("Violet")->trigger();
    EXPECT_TRUE(shows(9)) << "Violet is PINK";
    // The sizes tray hosts ask for, drawn, not scaled from 16 at paint time.
    const QList<QSize> sizes = form->trayIcon()->currentIcon().availableSizes();
    for (int s : {16, 22, 24, 32}) EXPECT_TRUE(sizes.contains(QSize(s, s))) << s;
    const QImage big = form->trayIcon()->currentIcon().pixmap(32, 32).toImage();
    const QImage small = form->iconImages()[9].pixmap(16, 16).toImage();
    EXPECT_EQ(big.pixel(2, 2), small.pixel(1, 1)) << "the same picture, pixel for pixel";
}

// A dock or a task switcher draws the window's icon at up to 256 pixels:
// there it is the program's icon, rendered at that size, whatever the
// tray's colour; the colour shows at the tray's sizes.
TEST_F(Tray, TheWindowsIconComesAtEverySizeADockDraws) {
    const QIcon program = platform::programIcon();
    for (const char* caption : {"Normal", "Red"}) {
        colour(caption)->trigger();
        const QList<QSize> sizes = form->windowIcon().availableSizes();
        for (int s : {16, 22, 24, 32, 48, 64, 128, 256})
            EXPECT_TRUE(sizes.contains(QSize(s, s))) << caption << " " << s;
        for (int s : {48, 64, 128, 256}) {
            const QImage shown = form->windowIcon().pixmap(s, s).toImage();
            EXPECT_EQ(shown.size(), QSize(s, s)) << caption << " " << s;
            EXPECT_TRUE(shown == program.pixmap(s, s).toImage()) << caption << " " << s;
        }
    }
    // Drawn at that size, not the 16 px picture blown up: a blow-up is made
    // of 16 x 16 blocks of one colour each, and the drawing's edge is not.
    const QImage big = program.pixmap(256, 256).toImage();
    int mixedBlocks = 0;
    for (int by = 0; by < 256; by += 16)
        for (int bx = 0; bx < 256; bx += 16) {
            bool mixed = false;
            for (int y = by; y < by + 16 && !mixed; ++y)
                for (int x = bx; x < bx + 16 && !mixed; ++x)
                    mixed = big.pixel(x, y) != big.pixel(bx, by);
            mixedBlocks += mixed;
        }
    EXPECT_GT(mixedBlocks, 16);
}

TEST_F(Tray, RunNowFromTheMenuStartsARun) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("t.pmb").toStdString();
    std::ofstream(path, std::ios::binary) << "SAY;x;\r\n";
    makeForm({path});
    form->show();
    scriptRun->pumpTimer().setEnabled(false);
    form->menu()->actions()[0]->trigger();
    Lines all = logLines();
    EXPECT_EQ(std::count(all.begin(), all.end(), "Pimbrel start..."), 2);
}

TEST_F(Tray, ADoubleClickHidesAndShowsOrMinimisesWithoutATray) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ASSERT_FALSE(form->trayIcon()->inTray()) << "offscreen has no notification area";
    form->trayIcon()->activate(QSystemTrayIcon::DoubleClick);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->isMinimized()) << "minimised where it would hide";
    form->trayIcon()->activate(QSystemTrayIcon::DoubleClick);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isMinimized());
    // The menu still opens from the window itself.
    EXPECT_EQ(form->logView()->extraMenu(), form->menu());
}

// No notification area yet: the icon waits to be told of one, with no timer
// that would wake the program to look.
TEST_F(Tray, WithoutANotificationAreaNothingPollsForOne) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ASSERT_FALSE(form->trayIcon()->inTray());
    QCoreApplication::processEvents();
    for (const QTimer* timer : form->trayIcon()->findChildren<QTimer*>())
        EXPECT_FALSE(timer->isActive()) << "a timer of " << timer->interval() << " ms runs";
}

// What each activation does, by the kind of host: an XEmbed tray sends a
// click and then a double click, a StatusNotifier host one activation per
// click and no double click, so there that activation shows and hides.
TEST_F(Tray, AnActivationTogglesTheWindowAsTheHostSendsClicks) {
    const struct {
        bool clickIsDoubleClick;
        QSystemTrayIcon::ActivationReason reason;
        bool toggles;
    } cases[] = {
        {false, QSystemTrayIcon::DoubleClick, true},  {false, QSystemTrayIcon::Trigger, false},
        {false, QSystemTrayIcon::MiddleClick, false}, {true, QSystemTrayIcon::Trigger, true},
        {true, QSystemTrayIcon::DoubleClick, true},   {true, QSystemTrayIcon::MiddleClick, false},
        {true, QSystemTrayIcon::Context, false},
    };
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_FALSE(form->trayIcon()->clickIsDoubleClick()) << "offscreen has no bus host";
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "click is double click " << c.clickIsDoubleClick
                                          << ", reason " << int(c.reason));
        form->trayIcon()->setClickIsDoubleClick(c.clickIsDoubleClick);
        form->trayIcon()->activate(c.reason);
        QCoreApplication::processEvents();
        EXPECT_EQ(form->isMinimized(), c.toggles) << "away (minimised without a tray)";
        // And back.
        form->trayIcon()->activate(c.reason);
        QCoreApplication::processEvents();
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->isMinimized());
    }
}

}  // namespace
