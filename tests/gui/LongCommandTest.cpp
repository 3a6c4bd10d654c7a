// A long command in the window: "Run now" waits until the line returns,
// the user's input to the window waits too, other windows still take theirs.
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "FormFixture.h"
#include "platform/Timer.h"

namespace {

using Lines = std::vector<std::string>;

class LongCommand : public FormFixture {
protected:
    void SetUp() override { makeForm({"/jobs/daily.pmb"}); }
};

TEST_F(LongCommand, RunNowAndInputWaitUntilTheCommandReturns) {
    for (const char* name : {"a", "b"})
        ASSERT_TRUE(files.addFile(std::string("/src/") + name, name));
    ASSERT_TRUE(files.addFolder("/dst"));
    // Key presses that reach the log and another window, counted.
    struct Counter : QObject {
        int keys = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress) ++keys;
            return false;
        }
    } inLog, inOther;
    QWidget other;
    form->logView()->installEventFilter(&inLog);
    other.installEventFilter(&inOther);
    auto pressKeys = [&] {
        for (QObject* target :
             {static_cast<QObject*>(form->logView()), static_cast<QObject*>(&other)})
            QCoreApplication::postEvent(
                target, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
    };
    files.onCopy([&](const std::string& from) {
        if (from != "/src/a") return;
        QMetaObject::invokeMethod(form->runNowAction(), &QAction::trigger, Qt::QueuedConnection);
        pressKeys();
        waitForTheNextShow();
    });
    Lines got = run("COPY;/src;/dst;*;");
    EXPECT_EQ(got.back(), "New /SRC/b in /DST/") << "the command ran to its end";
    EXPECT_FALSE(logged("Pimbrel start...")) << "no new run inside the command";
    EXPECT_EQ(inLog.keys, 0) << "the log's input waits";
    EXPECT_EQ(inOther.keys, 1) << "other windows (the tray's menu) still work";

    QCoreApplication::processEvents();
    EXPECT_TRUE(logged("Pimbrel start...")) << "the held \"Run now\" starts afterwards";
    pressKeys();
    QCoreApplication::processEvents();
    EXPECT_EQ(inLog.keys, 1);
}

// The button's keys are held as its clicks are: "Stop", kept from a RUNDOS
// before, is still offered after a long COPY that they were pressed during.
TEST_F(LongCommand, TheButtonsKeysAreHeldToo) {
    for (const char* name : {"a", "b"})
        ASSERT_TRUE(files.addFile(std::string("/src/") + name, name));
    ASSERT_TRUE(files.addFolder("/dst"));
    form->show();
    scriptRun->pumpTimer().setEnabled(false);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->logView()->setFocus();
    scriptRun->offerClick(TClickOffer::Stop);
    files.onCopy([&](const std::string& from) {
        if (from != "/src/a") return;
        for (auto [key, modifiers] :
             {std::pair{Qt::Key_Return, Qt::ControlModifier},
              std::pair{Qt::Key_Escape, Qt::NoModifier}, std::pair{Qt::Key_S, Qt::AltModifier}})
            QCoreApplication::postEvent(form->logView(),
                                        new QKeyEvent(QEvent::KeyPress, key, modifiers));
        waitForTheNextShow();
    });
    Lines got = run("COPY;/src;/dst;*;");
    EXPECT_EQ(got.back(), "New /SRC/b in /DST/") << "the command ran to its end";
    QCoreApplication::processEvents();
    EXPECT_EQ(scriptRun->offer(), TClickOffer::Stop);
}

}  // namespace
