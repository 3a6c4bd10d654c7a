// The desktop's notice of a failed run nobody watches: when it goes out,
// once per run, and what a click on it shows.
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <string>
#include <vector>

#include "FormFixture.h"
#include "colorlog/ColorMemo.h"
#include "platform/Timer.h"
#include "platform/TrayIcon.h"
#include "runner/HiddenRunNotice.h"

namespace {

using Lines = std::vector<std::string>;

// A run over a script file, and a window that is only a flag: hidden or
// not, and shown again by "Run now" and the repeat, as the real one is.
class Notice : public RunFixture {
protected:
    // One folder serves all the cases of a test: the loop below rebuilds the run but not this
    // object, so SetUp() writes the same job.pmb over again.
    QTemporaryDir dir;
    bool hidden = false;
    std::vector<std::pair<QString, QString>> sent;
    // Built on *scriptRun, so TearDown() lets it go before the run.
    std::unique_ptr<THiddenRunNotice> notice;

    void SetUp() override {
        const std::string path = dir.filePath("job.pmb").toStdString();
        // The stream is a temporary, closed at the end of this statement, so the script is
        // complete on disk before makeRun() gets its path.
        std::ofstream(path, std::ios::binary) << "SAY;x;\r\n";
        makeRun({path});
        // The three callbacks stand for the window: whether it is hidden, the index of the newest
        // log line (-1 while the log is empty), and where a notice goes. They capture this, so
        // they read the current flag and log at each call.
        notice = std::make_unique<THiddenRunNotice>(
            *scriptRun,
            THiddenRunNotice::TWindow{[this] { return hidden; },
                                      [this] { return std::int64_t(loggedLines.size()) - 1; },
                                      [this](const QString& title, const QString& text) {
                                          sent.emplace_back(title, text);
                                      }});
        QObject::connect(scriptRun.get(), &TScriptRun::runNowStarting, [this] { hidden = false; });
        scriptRun->start();
        // With the pump timer off, the script lines of a case come from step() alone, at a known
        // moment, and not from the event loop.
        scriptRun->pumpTimer().setEnabled(false);
    }
    void TearDown() override {
        notice.reset();
        scriptRun.reset();
    }
    // A step of the window or the run, or else a script line.
    void step(const std::string& what) {
        // Names not listed here fall through to Operation() as script text, so a misspelt step
        // runs as a command and does not stop the test.
        if (what == "hide") {
            hidden = true;
        } else if (what == "show") {
            hidden = false;
        } else if (what == "repeat") {
            // The timer's signal is emitted by hand, so the repeat comes at once. Unlike "run
            // now", this step leaves the hidden flag to the signal handler connected in SetUp().
            emit scriptRun->repeatTimer().OnTimer();
        } else if (what == "run now") {
            scriptRun->runNow();
        } else if (what == "halt") {
            scriptRun->haltRun();
        } else if (what.rfind("program ", 0) == 0) {
            // "program " is 8 characters long, so "program ERROR: from the program" logs "ERROR:
            // from the program" behind the "<: " mark.
            scriptRun->logMarked("<: ", what.substr(8));
        } else {
            scriptRun->Operation(what);
        }
        // Switched off again after each step, since a step may start a new run.
        scriptRun->pumpTimer().setEnabled(false);
    }
};

TEST_F(Notice, GoesOutOnceForARunNobodyWatches) {
    const struct {
        const char* name;
        Lines steps;
        Lines told;  // the texts of the notices, in order
    } cases[] = {
        {"a visible run", {"SAY;ERROR: seen;", "GOTO;NOWHERE;"}, {}},
        {"a hidden run: its first error, and nothing for the next or the halt",
         {"hide", "SAY;ERROR: one;", "SAY;ERROR: two;", "GOTO;NOWHERE;"},
         {"ERROR: one"}},
        {"a halt out of sight after an error seen",
         {"SAY;ERROR: seen;", "hide", "halt"},
         {"ERROR: seen"}},
        {"a halt out of sight with no error line", {"hide", "halt"}, {"Script halt"}},
        {"hidden in the middle of the run",
         {"SAY;ERROR: seen;", "hide", "SAY;ERROR: unseen;"},
         {"ERROR: unseen"}},
        {"a COPY that ends the program",
         {"hide", "COPY;C:\\NOWHERE;C:\\;*.*;"},
         {"ERROR: Can not find source path C:\\NOWHERE"}},
        {"each run once",
         {"hide", "SAY;ERROR: one;", "run now", "hide", "SAY;ERROR: two;", "SAY;ERROR: three;"},
         {"ERROR: one", "ERROR: two"}},
        {"a repeat out of the tray: its window comes up by itself",
         {"hide", "repeat", "SAY;ERROR: late;", "halt"},
         {"ERROR: late"}},
        {"Run now from the tray: the user is there", {"hide", "run now", "SAY;ERROR: x;"}, {}},
        {"a repeat while the window is up", {"repeat", "SAY;ERROR: x;"}, {}},
        {"the run after an unwatched repeat, started by the user",
         {"hide", "repeat", "run now", "SAY;ERROR: x;"},
         {}},
        {"a console program's own error line",
         {"hide", "program ERROR: from the program", "SAY;NOTE: ERROR: quoted;"},
         {}},
    };
    for (const auto& c : cases) {
        // The framework has already called SetUp() once, so each case first takes down what is
        // there. The last case is taken down by the framework.
        TearDown();
        // Cleared before SetUp() starts the run, or a case would begin with the window state its
        // predecessor left.
        hidden = false;
        sent.clear();
        SetUp();
        for (const std::string& s : c.steps) step(s);
        Lines told;
        for (const auto& [title, text] : sent) {
            EXPECT_EQ(title, "job.pmb") << c.name;
            told.push_back(text.toStdString());
        }
        EXPECT_EQ(told, c.told) << c.name;
        if (told.empty()) {
            EXPECT_EQ(notice->noticedLine(), -1) << c.name;
        } else {
            // These two are ASSERTs because the next check uses the number as an index into the
            // log.
            ASSERT_GE(notice->noticedLine(), 0) << c.name;
            ASSERT_LT(std::size_t(notice->noticedLine()), loggedLines.size()) << c.name;
            EXPECT_EQ(loggedLines[std::size_t(notice->noticedLine())], told.back()) << c.name;
        }
    }
}

// The window: minimised, its run's error goes to the notice, and a click
// on the notice brings the window back with that line selected in view.
class WindowNotice : public FormFixture {
protected:
    QTemporaryDir dir;
};

TEST_F(WindowNotice, TheClickShowsTheWindowAtTheErrorLine) {
    const std::string path = dir.filePath("job.pmb").toStdString();
    std::ofstream(path, std::ios::binary) << "SAY;x;\r\n";
    makeForm({path});
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Stopped before the first line is run, so that the log holds the test's own lines in a known
    // order.
    scriptRun->pumpTimer().setEnabled(false);
    run("SAY;ERROR: seen;");
    EXPECT_EQ(form->hiddenRunNotice().noticedLine(), -1) << "the window was up";
    form->showMinimized();
    // The change of window state is let through before the error is logged; otherwise the form
    // might still count as up.
    QCoreApplication::processEvents();
    ASSERT_TRUE(form->isMinimized());
    run("SAY;ERROR: out of sight;");
    for (int i = 0; i < 200; ++i) run("SAY;more;");
    const std::int64_t line = form->hiddenRunNotice().noticedLine();
    // The error is followed by 200 lines of "more", so it is the 201st from the end. The later
    // lines also push it out of view, which gives the click something to scroll back to.
    ASSERT_EQ(line, std::int64_t(logLines().size()) - 201);
    EXPECT_EQ(logLines()[std::size_t(line)], "ERROR: out of sight");

    // Emitting the tray icon's signal stands for the user's click, so the test needs no desktop
    // that really shows notices.
    emit form->trayIcon()->messageClicked();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isMinimized());
    TColorMemo& log = *form->logView();
    EXPECT_EQ(log.selectedText(), "ERROR: out of sight");
    // In view means first <= line < first + rows; this and the next check are the two halves of
    // that.
    EXPECT_LE(log.firstVisibleLine(), line);
    EXPECT_GT(log.firstVisibleLine() + log.visibleRowCount(), line);
}

}  // namespace
