// The main window on the offscreen platform: its components, the pump at one
// line per tick, and the ways a run ends.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <fstream>
#include <iterator>

#include "FormFixture.h"
#include "TimeZone.h"
#include "app/Session.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/OutputStream.h"
#include "platform/Panel.h"
#include "platform/QtDialogs.h"
#include "platform/ScriptedDialogs.h"
#include "platform/Timer.h"

namespace {

using Lines = std::vector<std::string>;

// Reads a whole file as bytes, in binary so that line ends stay as written. A file that cannot be
// opened gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The form with a folder for script files and a pump the test can drive. A typical test writes a
// script, makes the form, shows it without ticks, and calls tick() for each line it wants run.
class Window : public FormFixture {
protected:
    QTemporaryDir dir;
    // Writes the bytes unchanged, so a test decides between CR LF and LF ends. The stream is a
    // temporary that closes at the end of its statement, so the file is complete when the path is
    // returned.
    std::string script(const std::string& name, const std::string& bytes) {
        std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Shows the form but drives the pump by hand, one tick per call.
    void showWithoutTicks() {
        // Showing the form starts the run and its pump. The timer is switched off before any event
        // is taken, so no tick can come in between.
        form->show();
        scriptRun->pumpTimer().setEnabled(false);
    }
    // Emits the timer's signal directly, which works while the timer is off and runs the line
    // before it returns.
    void tick() { emit scriptRun->pumpTimer().OnTimer(); }
    // "Run now", with the new run's pump driven by hand as well.
    void runNow() {
        // The new run switches its pump on again, so it has to be switched off here as well.
        form->runNowAction()->trigger();
        scriptRun->pumpTimer().setEnabled(false);
    }
};

// Checks the designed values before the form is shown, then the places that depend on the layout
// after it is exposed.
TEST_F(Window, ComponentsHaveTheirDesignedSettings) {
    makeForm({script("a.pmb", "")});
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(form->windowTitle(), "Korvessa Pimbrel 2.0");
    EXPECT_EQ(form->width(), screen.width() / 2);
    EXPECT_EQ(form->height(), screen.height() / 2);
    // Compared in steps of ten pixels, which takes up small rounding: centres at 400 and 403 both
    // give 40.
    EXPECT_EQ(form->geometry().center().x() / 10, screen.center().x() / 10);  // centred
    EXPECT_EQ(form->font().pixelSize(), 11);

    EXPECT_EQ(form->panel()->height(), 32);
    EXPECT_EQ(form->panel()->parentWidget(), form.get());
    EXPECT_EQ(form->actionButton()->geometry(), QRect(8, 8, 57, 17));
    EXPECT_TRUE(form->actionButton()->autoRaise());
    EXPECT_FALSE(form->actionButton()->isEnabled());
    EXPECT_TRUE(form->actionButton()->text().isEmpty());
    EXPECT_EQ(form->actionButton()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(form->actionButton()->font().underline());
    EXPECT_EQ(form->actionButton()->palette().color(QPalette::ButtonText), QColor(0, 0, 128));
    EXPECT_EQ(form->associateButton()->geometry(), QRect(8, 8, 81, 17));
    EXPECT_EQ(form->associateButton()->text(), "Associate PMB");
    // Both buttons are designed for the same corner of the panel, so this one stays hidden until
    // it is offered.
    EXPECT_TRUE(form->associateButton()->isHidden());
    EXPECT_EQ(form->picture()->size(), QSize(32, 30));
    EXPECT_EQ(form->logView()->font().pixelSize(), 11);
    EXPECT_EQ(form->logView()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(form->logView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(scriptRun->pumpTimer().Interval(), 10u);
    // Neither timer runs yet: the run starts when the form is shown, not when it is made.
    EXPECT_FALSE(scriptRun->pumpTimer().Enabled());
    EXPECT_FALSE(scriptRun->repeatTimer().Enabled());
    QStringList items;
    for (QAction* a : form->menu()->actions()) items << a->text();
    EXPECT_EQ(items, (QStringList{"Run now", "Icon", "Exit"}));

    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // The memo fills the window above the panel; the image sits at its right end.
    EXPECT_EQ(form->logView()->geometry(), QRect(0, 0, form->width(), form->height() - 32));
    EXPECT_EQ(form->panel()->geometry().bottom(), form->height() - 1);
    // The picture is 32 pixels wide, so a left edge within 40 of the panel's right end puts it
    // against that end.
    EXPECT_GT(form->picture()->geometry().left(), form->panel()->width() - 40);
}

TEST_F(Window, MemoHasTheSixDesignedColourRules) {
    makeForm({});
    const TDrawRules& r = form->logView()->ColorRules();
    // The loop below reads six rules by index, so a wrong count has to stop the test here.
    ASSERT_EQ(r.Count(), 6);
    // Colours are in TColor order, with red in the lowest byte: 0x0000FF is red, 0xFF0000 is blue,
    // and 0x808000 is teal.
    struct {
        const char* key;
        bool lineEnd;
        TKeyDrawingType type;
        int z;
        TColor color, brush;
    } want[] = {
        {"ERROR:", true, dtBeginLineEnd, 0, 0x0000FF, clWindow},
        {"NOTE:", true, dtBeginLineEnd, 0, 0x008000, clWindow},
        {" :", true, dtBeginLineEnd, 0, 0xFF0000, clWindow},
        {"RESULT:", true, dtBeginLineEnd, 0, 0x808080, clWindow},
        {"<:;:>", false, dtBeginEnd, 1, 0x808000, 0x000000},
        {"<:", true, dtBeginLineEnd, 0, 0x808000, 0x000000},
    };
    for (std::size_t i = 0; i < 6; ++i) {
        // Each rule keeps its key in one of two lists, and `lineEnd` says which; "<:;:>" is the
        // one row that uses the other list.
        const auto& list = want[i].lineEnd ? r[int(i)].KeyLineEndLst() : r[int(i)].KeyBegEndLst();
        EXPECT_EQ(list, std::vector<std::string>{want[i].key}) << i;
        EXPECT_EQ(r[int(i)].KeyDrawingType, want[i].type) << i;
        EXPECT_EQ(r[int(i)].ZOrder, want[i].z) << i;
        EXPECT_EQ(r[int(i)].DefKeyColor, want[i].color) << i;
        EXPECT_EQ(r[int(i)].KeyBrushColor, want[i].brush) << i;
    }
}

// Three lines need three ticks, with the comment taking one of its own. The script has no line end
// after its last line, and the run must still see in that tick that nothing follows.
TEST_F(Window, PumpRunsOneLinePerTickAndClosesInTheTickOfTheLastLine) {
    std::string path = script("three.pmb", "SAY;1;\r\n* comment\r\nSAY;3;");
    makeForm({path});
    QSignalSpy closed(scriptRun.get(), &TScriptRun::ended);
    showWithoutTicks();
    EXPECT_EQ(logLines(), (Lines{"Pimbrel start...", path}));
    tick();
    EXPECT_EQ(logLines().back(), "1");
    tick();  // the comment: a line, with nothing logged
    // The opening line, the path and "1"; the comment's tick added nothing.
    EXPECT_EQ(logLines().size(), 3u);
    EXPECT_EQ(closed.count(), 0);
    tick();
    EXPECT_EQ(logLines().back(), "3");
    ASSERT_EQ(closed.count(), 1);
    // The signal's argument is the exit code.
    EXPECT_EQ(closed.at(0).at(0).toInt(), 0);
}

// The one path here with the pump's own timer: no tick is sent by hand, and wait() runs the event
// loop until the run ends or five seconds pass.
TEST_F(Window, RealTicksRunTheScriptAndCloseTheWindow) {
    makeForm({script("r.pmb", "SAY;a;\r\nSAY;b;\r\n")});
    QSignalSpy closed(scriptRun.get(), &TScriptRun::ended);
    form->show();
    ASSERT_TRUE(closed.wait(5000));
    EXPECT_EQ(logLines(), (Lines{"Pimbrel start...", logLines()[1], "a", "b"}));
    EXPECT_FALSE(form->isVisible());
}

TEST_F(Window, LogTextIsPaintedInTheMemo) {
    makeForm({script("p.pmb", "")});
    showWithoutTicks();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QImage shot = form->logView()->viewport()->grab().toImage();
    // The bottom right corner is far from the short first lines, so its pixel gives the plain
    // background.
    QRgb background = shot.pixel(shot.width() - 1, shot.height() - 1);
    int inked = 0;
    // The top left 120 by 14 pixels lie over the start of the first line; each pixel that differs
    // from the background counts as ink.
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 120; ++x) inked += shot.pixel(x, y) != background;
    EXPECT_GT(inked, 20) << "the first line should show \"Pimbrel start...\"";
}

// A copy of many files takes one line: the log is painted as it grows.
TEST_F(Window, TheLogIsRepaintedDuringALongCopy) {
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(files.addFile("/src/f" + std::to_string(i), "x"));
    ASSERT_TRUE(files.addFolder("/dst"));
    // The whole copy is one script line and so one tick, during which the test itself takes no
    // events. Any paint counted then comes from the run letting the window repaint.
    makeForm({script("copy.pmb", "COPY;/src;/dst;*;\r\n")});
    showWithoutTicks();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Takes the paints still due from showing the window, so that they are not counted as paints
    // of the copy.
    QCoreApplication::processEvents();
    // Counts paint events and returns false, so the viewport still gets them and paints as usual.
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++count;
            return false;
        }
    } paints;
    form->logView()->viewport()->installEventFilter(&paints);
    // Gets the paint count at the start of each of the four copies; a growing number means
    // repaints between files.
    std::vector<int> seenAtEachCopy;
    files.onCopy([&](const std::string&) {
        seenAtEachCopy.push_back(paints.count);
        QThread::msleep(120);  // each file takes longer than a repaint's turn
    });
    tick();
    ASSERT_EQ(seenAtEachCopy.size(), 4u);
    EXPECT_GT(seenAtEachCopy.back(), seenAtEachCopy.front()) << "painted while the copy ran";
    EXPECT_GE(seenAtEachCopy.back(), 2);
}

// A script that is not there and no script at all both halt the run as soon as the form is shown,
// and the window stays. Just the second offers to associate the file type.
TEST_F(Window, MissingScriptHaltsWithTheWindowOpen) {
    struct {
        std::vector<std::string> args;
        bool offersAssociation;
    } cases[] = {{{dir.filePath("none.pmb").toStdString()}, false}, {{}, true}};
    for (auto& c : cases) {
        // Makes a new form and run for each case, so the spies below must be made after it.
        makeForm(c.args, dir.filePath("pimbrel").toStdString());
        QSignalSpy halted(scriptRun.get(), &TScriptRun::halted);
        QSignalSpy closed(scriptRun.get(), &TScriptRun::ended);
        form->show();
        EXPECT_EQ(halted.count(), 1);
        EXPECT_EQ(logLines().back(), "Script halt");
        EXPECT_EQ(form->associateButton()->isVisible(), c.offersAssociation);
        // Five pump intervals of 10 ms: a pump still running would have had time to end the run.
        QTest::qWait(50);
        EXPECT_EQ(closed.count(), 0);
        EXPECT_TRUE(form->isVisible());
    }
}

TEST_F(Window, QuickHelpOkEndsTheProgram) {
    makeForm({"/?"});
    QSignalSpy closed(scriptRun.get(), &TScriptRun::ended);
    form->show();
    Lines log = logLines();
    // Two opening lines, the heading, 23 lines of help and the closing line, 27 in all.
    ASSERT_EQ(log.size(), 2u + 1 + 23 + 1);
    EXPECT_EQ(log[2], "Quick help:");
    EXPECT_EQ(log.back(), "Have a nice job!");
    EXPECT_EQ(form->actionButton()->text(), "&Ok");
    // The help waits for the button, so the program must not end by itself.
    EXPECT_FALSE(scriptRun->pumpTimer().Enabled());
    QTest::mouseClick(form->actionButton(), Qt::LeftButton);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(Window, TheActionButtonTurnsRedWhilePressed) {
    makeForm({script("s.pmb", "SHOW;\r\n")});
    showWithoutTicks();
    // SHOW is the script's one line, and after it the button offers Close.
    tick();
    ASSERT_EQ(form->actionButton()->text(), "&Close");
    QTest::mousePress(form->actionButton(), Qt::LeftButton);
    EXPECT_EQ(form->actionButton()->palette().color(QPalette::ButtonText), QColor(255, 0, 0));
    // Made while the button is held down, so the count shows that the program ends on the release.
    QSignalSpy closed(scriptRun.get(), &TScriptRun::ended);
    QTest::mouseRelease(form->actionButton(), Qt::LeftButton);
    EXPECT_EQ(form->actionButton()->palette().color(QPalette::ButtonText), QColor(0, 0, 128));
    EXPECT_EQ(closed.count(), 1) << "a click on Close ends the program";
}

TEST_F(Window, TheActionButtonDrawsWhatTheRunOffers) {
    makeForm({script("o.pmb", "")});
    showWithoutTicks();
    // The button's text is the caption with its mnemonic (Alt+C, Alt+S, …);
    // what the run and the terminal read is the bare caption.
    struct {
        // The offers are set on the run directly, with no script line, and the button must follow
        // each one at once.
        TClickOffer offer;
        const char* caption;
        const char* text;
    } cases[] = {{TClickOffer::Continue, "Continue", "&Continue"},
                 {TClickOffer::Stop, "Stop", "&Stop"},
                 {TClickOffer::Close, "Close", "&Close"},
                 {TClickOffer::Ok, "Ok", "&Ok"},
                 {TClickOffer::None, "", ""}};
    for (auto& c : cases) {
        scriptRun->offerClick(c.offer);
        EXPECT_EQ(form->actionButton()->text().toStdString(), c.text);
        // Compares the characters; the plain equality check would compare two pointers.
        EXPECT_STREQ(clickCaption(c.offer), c.caption);
        EXPECT_EQ(form->actionButton()->isEnabled(), c.offer != TClickOffer::None) << c.caption;
    }
    // A click on the button is a click on what the run offers.
    run("PAUSE;");
    QTest::mouseClick(form->actionButton(), Qt::LeftButton);
    EXPECT_FALSE(scriptRun->state().Waiting);
    EXPECT_EQ(scriptRun->offer(), TClickOffer::None);
    EXPECT_FALSE(form->actionButton()->isEnabled());
}

// The first run still has a line to go when "Run now" is chosen. The next tick must run "first"
// again and not go on to "second", and the log keeps the lines of the old run.
TEST_F(Window, RunNowStartsTheScriptAgainFromItsFirstLine) {
    std::string path = script("again.pmb", "SAY;first;\r\nSAY;second;\r\n");
    makeForm({path});
    showWithoutTicks();
    tick();
    runNow();
    tick();
    EXPECT_EQ(logLines(),
              (Lines{"Pimbrel start...", path, "first", "Pimbrel start...", path, "first"}));
}

// With --timestamps the --log file's lines are stamped and each run has its
// run line there; the window's own log shows the lines as the run logs them.
TEST_F(Window, TheWindowsLogHasNoTimeStampsWhereTheLogFileHas) {
    using namespace std::chrono;
    // Fixes the local zone, so that the expected stamps do not depend on the machine. Berlin is
    // two hours ahead of UTC in July: 10:00:00.007 is written as 12:00:00.007.
    ScopedTimeZone zone(kBerlin);
    const std::string path = script("stamped.pmb", "SAY;first;\r\nSAY;second;\r\n");
    makeForm({path});
    int error = 0;
    std::unique_ptr<platform::TOutputStream> file =
        platform::TOutputStream::create(dir.filePath("run.log").toStdString(), error);
    ASSERT_TRUE(file) << error;
    // The file gets its sink, with stamps on, before the form is shown, so that it also has the
    // run line and the opening lines.
    logTo(*scriptRun, *file, true);
    clock.set(utc(2026y / 7 / 1, 10, 0, 0, 7));
    showWithoutTicks();
    tick();
    // Moved before the new run starts, so that its lines, the run line included, carry the second
    // time.
    clock.set(utc(2026y / 7 / 1, 10, 5, 0, 0));
    runNow();
    tick();
    EXPECT_EQ(logLines(),
              (Lines{"Pimbrel start...", path, "first", "Pimbrel start...", path, "first"}));
    file->flush();
    const std::string first = "2026-07-01T12:00:00.007 ", second = "2026-07-01T12:05:00.000 ";
    // Each stamp ends in a space that separates it from the text. The run line names its start
    // time without it, so substr(0, 23) cuts the stamp to its 23 characters.
    EXPECT_EQ(readFile(dir.filePath("run.log").toStdString()),
              first + "run of " + path + " started " + first.substr(0, 23) + "\n" + first +
                  "Pimbrel start...\n" + first + path + "\n" + first + "first\n" + second +
                  "run of " + path + " started " + second.substr(0, 23) + "\n" + second +
                  "Pimbrel start...\n" + second + path + "\n" + second + "first\n");
    // The form works on the run, so it goes first.
    form.reset();
    scriptRun.reset();  // before the file its sink writes to
}

// The run keeps the script open between ticks. The test swaps what is behind that open descriptor,
// so the failure comes from reading a file that was opened without trouble.
TEST_F(Window, AScriptThatCanNoLongerBeReadHaltsTheRun) {
    std::string path = script("gone.pmb", "SAY;one;\r\nSAY;two;\r\n");
    makeForm({path});
    QSignalSpy halted(scriptRun.get(), &TScriptRun::halted);
    showWithoutTicks();
    // Find the script's descriptor and put a folder behind it.
    int scriptFd = -1;
    // Each entry in /proc/self/fd is a link named after a descriptor, so the one that leads to the
    // script's path gives its number.
    for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::Files))
        if (fd.symLinkTarget() == QString::fromStdString(path)) scriptFd = fd.fileName().toInt();
    ASSERT_GE(scriptFd, 0);
    int folder = ::open(dir.path().toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY);
    // dup2 makes the script's descriptor number refer to the folder, and reading a folder fails.
    // The duplicate stays open when the first descriptor is closed.
    ASSERT_GE(::dup2(folder, scriptFd), 0);
    ::close(folder);
    tick();
    Lines log = logLines();
    ASSERT_GE(log.size(), 2u);
    // A search that may match just at 0 tests the start of the line; the reason that follows the
    // path is left open.
    EXPECT_EQ(log[log.size() - 2].rfind("ERROR: Can not read " + path, 0), 0u)
        << log[log.size() - 2];
    EXPECT_EQ(log.back(), "Script halt");
    EXPECT_EQ(halted.count(), 1);
    EXPECT_FALSE(scriptRun->state().Ready);
    tick();
    EXPECT_EQ(logLines().size(), log.size()) << "nothing runs after the halt";
}

// A script saved on Linux runs one line per tick, in every run, and the log
// says nothing about its line ends.
TEST_F(Window, ALinuxScriptRunsLineByLineInEveryRun) {
    // The second line has a lone CR inside its text. It is no line end, so it has to come through
    // as part of "b\r".
    std::string path = script("lf.pmb", "SAY;a;\nSAY;b\r;\n");
    makeForm({path});
    showWithoutTicks();
    tick();
    EXPECT_EQ(logLines(), (Lines{"Pimbrel start...", path, "a"}));
    tick();
    // A second run must split the lines the same way, without anything carried over from the
    // first.
    runNow();
    tick();
    tick();
    EXPECT_EQ(logLines(),
              (Lines{"Pimbrel start...", path, "a", "b\r", "Pimbrel start...", path, "a", "b\r"}));
}

// Both lines are still to run when Exit is chosen. The program ends at once, one time, with exit
// code 0.
TEST_F(Window, ExitEndsTheProgramWhateverTheRunnerDoes) {
    makeForm({script("x.pmb", "SAY;a;\r\nSAY;b;\r\n")});
    QSignalSpy closed(scriptRun.get(), &TScriptRun::ended);
    showWithoutTicks();
    form->exitAction()->trigger();
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(closed.at(0).at(0).toInt(), 0);
}

}  // namespace

namespace {

class Dialogue : public Window {};

// PAUSE leaves the run waiting with Continue on the button. A tick in that state must not use up
// the next line, which runs in the first tick after the click.
TEST_F(Dialogue, ContinueLetsThePausedRunGoOn) {
    makeForm({script("p.pmb", "PAUSE;\r\nSAY;after;\r\n")});
    showWithoutTicks();
    tick();
    EXPECT_EQ(logLines().back(), "Paused...");
    EXPECT_TRUE(scriptRun->state().Waiting);
    EXPECT_EQ(form->actionButton()->text(), "&Continue");
    tick();
    EXPECT_EQ(logLines().back(), "Paused...") << "no line runs while waiting";
    QTest::mouseClick(form->actionButton(), Qt::LeftButton);
    EXPECT_FALSE(scriptRun->state().Waiting);
    EXPECT_FALSE(form->actionButton()->isEnabled());
    tick();
    EXPECT_EQ(logLines().back(), "after");
}

TEST_F(Dialogue, AskIsAnsweredByTheDialogProvider) {
    // Answers are used in the order they are pushed: Yes for the first question, No for the
    // second.
    dialogs.push(platform::TScriptedDialogs::Answer::Yes());
    dialogs.push(platform::TScriptedDialogs::Answer::No());
    // Yes goes to the label, so "skipped" is never logged, and No goes on with the next line. The
    // label is written as "there" in one place and "THERE" in the other, and still matches.
    makeForm({script("a.pmb",
                     "ASK;go on?;there;\r\nSAY;skipped;\r\nLABEL;THERE;\r\n"
                     "ASK;again?;;\r\nSAY;end;\r\n")});
    showWithoutTicks();
    tick();
    EXPECT_EQ(dialogs.lastCaption(), "Pimbrel");
    EXPECT_EQ(dialogs.lastText(), "GO ON?");
    tick();
    tick();
    tick();
    Lines log = logLines();
    // Leaves out the two lines each run starts with, "Pimbrel start..." and the path.
    EXPECT_EQ(std::vector<std::string>(log.begin() + 2, log.end()),
              (Lines{"Query: GO ON?", "RESULT: Answer is \"Yes\"", "Go to THERE", " :THERE",
                     "Query: AGAIN?", "RESULT: Answer is \"No\"", "end"}));
}

TEST_F(Dialogue, ARepeatTickDuringAnOpenQuestionRestartsTheRun) {
    // The box stays open for 300 ms; the repeat fires after 50.
    dialogs.push(platform::TScriptedDialogs::Answer::Yes(300));
    std::string path = script("r.pmb", "ASK;wait;LATER;\r\nSAY;never;\r\nLABEL;LATER;\r\n");
    makeForm({path});
    showWithoutTicks();
    scriptRun->repeatTimer().setInterval(50);
    scriptRun->repeatTimer().setEnabled(true);
    // Returns once the box has closed. Meanwhile the box takes events, so the repeat timer fires
    // and starts a new run inside the old run's tick.
    tick();
    EXPECT_FALSE(scriptRun->repeatTimer().Enabled()) << "the tick restarted the run";
    Lines log = logLines();
    ASSERT_GE(log.size(), 5u);
    // Compares a fixed part of the log, since the new run's pump was not switched off and may have
    // logged more by now.
    EXPECT_EQ(Lines(log.begin() + 2, log.begin() + 5),
              (Lines{"Query: WAIT", "Pimbrel start...", path}));
    // The new run went on meanwhile; the abandoned line's answer is dropped.
    EXPECT_EQ(std::count(log.begin(), log.end(), "RESULT: Answer is \"Yes\""), 0);
}

// The two answers go to two INPUT lines for the same variable. The name is read back in lower
// case, so its case does not matter, and Cancel replaces "Ann" with an empty value.
TEST_F(Dialogue, InputStoresTheTypedTextAndCancelGivesNothing) {
    dialogs.push(platform::TScriptedDialogs::Answer::Typed("Ann"));
    dialogs.push(platform::TScriptedDialogs::Answer::Cancel());
    makeForm({script("i.pmb", "")});
    EXPECT_EQ(run("INPUT;Your name;PIMBREL_NAME;"),
              (Lines{"Input: YOUR NAME for PIMBREL_NAME", "Set PIMBREL_NAME=Ann"}));
    EXPECT_EQ(run("SAY;%pimbrel_name%;"), (Lines{"Ann"}));
    EXPECT_EQ(run("INPUT;Again;PIMBREL_NAME;"),
              (Lines{"Input: AGAIN for PIMBREL_NAME", "Set PIMBREL_NAME="}));
}

// The script ends with its repeat timer still set, so the window goes out of sight and the program
// stays. The timer's signal is sent by hand to avoid waiting for it, and it must both start the
// run again and bring the window back.
TEST_F(Dialogue, AScriptWithRepeatHidesAtItsEndAndRunsAgainOnTheTick) {
    std::string path = script("rep.pmb", "REPEAT;1;\r\n");
    makeForm({path});
    QSignalSpy closed(scriptRun.get(), &TScriptRun::ended);
    showWithoutTicks();
    tick();
    EXPECT_EQ(closed.count(), 0) << "a pending repeat keeps the program";
    EXPECT_FALSE(scriptRun->pumpTimer().Enabled());
    // How the window leaves the screen depends on the desktop, so either way is accepted.
    EXPECT_TRUE(form->isMinimized() || form->isHidden());
    emit scriptRun->repeatTimer().OnTimer();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isMinimized());
    Lines log = logLines();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Pimbrel start..."), 2);
}

}  // namespace

namespace {

// The keys of the button: the log types Return, Space and Tab, so the button
// has keys of its own, on only while it offers a click.
class ButtonKeys : public Window {
protected:
    // One key combination and the offers it must accept; for every other offer it must do nothing.
    struct Key {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::vector<TClickOffer> offers;  // what it presses
    };
    // Alt with a letter follows the captions' mnemonics, so Alt+C serves both Continue and Close.
    // Esc is for Stop alone, and the Ctrl combinations press whatever is offered.
    static std::vector<Key> keys() {
        using enum TClickOffer;
        // None is left out on purpose: with nothing offered there is nothing to press.
        const std::vector<TClickOffer> all{Continue, Close, Ok, Stop};
        return {{"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, all},
                {"Ctrl+Enter", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, all},
                {"Alt+C", Qt::Key_C, Qt::AltModifier, {Continue, Close}},
                {"Alt+O", Qt::Key_O, Qt::AltModifier, {Ok}},
                {"Alt+S", Qt::Key_S, Qt::AltModifier, {Stop}},
                {"Esc", Qt::Key_Escape, Qt::NoModifier, {Stop}}};
    }
    // A window in front with the caret in its log, as the user types.
    void showWithTheLogFocused(const std::vector<std::string>& args) {
        makeForm(args);
        showWithoutTicks();
        form->activateWindow();
        // The focus checked below and the shortcuts pressed later both need the window to be
        // active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        form->logView()->setFocus();
        ASSERT_TRUE(form->logView()->hasFocus());
    }
    // The key goes to the log and not to the button, so it has to work as a shortcut from inside
    // the editor.
    void press(const Key& k) { QTest::keyClick(form->logView(), k.key, k.modifiers); }
};

// Takes each key with each of its offers, 13 pairs in all. The button must be clicked once, the
// run must use up the offer, and the log must not change.
TEST_F(ButtonKeys, EachKeyPressesTheButtonForEveryOfferItIsFor) {
    showWithTheLogFocused({script("k.pmb", "")});
    for (const Key& k : keys()) {
        for (TClickOffer offer : k.offers) {
            scriptRun->offerClick(offer);
            QSignalSpy clicked(form->actionButton(), &QToolButton::clicked);
            // Noted after the offer is made, so that a difference later can come from the key
            // alone.
            const Lines before = logLines();
            press(k);
            EXPECT_EQ(clicked.count(), 1) << k.name << " on " << clickCaption(offer);
            EXPECT_EQ(scriptRun->offer(), TClickOffer::None)
                << k.name << " on " << clickCaption(offer) << ": the run took the click at once";
            EXPECT_EQ(logLines(), before) << k.name << " reached the log";
        }
    }
}

// The other half of the table: 6 keys with 5 offers make 30 pairs, and the 13 that press the
// button are skipped, which leaves 17.
TEST_F(ButtonKeys, AKeyDoesNothingToAnOfferItIsNotFor) {
    showWithTheLogFocused({script("n.pmb", "")});
    for (const Key& k : keys()) {
        for (TClickOffer offer : {TClickOffer::None, TClickOffer::Continue, TClickOffer::Close,
                                  TClickOffer::Ok, TClickOffer::Stop}) {
            if (std::find(k.offers.begin(), k.offers.end(), offer) != k.offers.end()) continue;
            scriptRun->offerClick(offer);
            QSignalSpy clicked(form->actionButton(), &QToolButton::clicked);
            press(k);
            EXPECT_EQ(clicked.count(), 0) << k.name << " on \"" << clickCaption(offer) << '"';
            // Catches a key that reaches the run by some way other than a click on the button.
            EXPECT_EQ(scriptRun->offer(), offer) << k.name;
        }
    }
}

TEST_F(ButtonKeys, EscIsNotTypedAndWithNothingOfferedCtrlReturnBreaksTheLine) {
    showWithTheLogFocused({script("e.pmb", "")});
    for (TClickOffer offer :
         {TClickOffer::None, TClickOffer::Continue, TClickOffer::Close, TClickOffer::Ok}) {
        scriptRun->offerClick(offer);
        // Esc belongs to Stop, which is not among these offers, so it must neither press the
        // button nor leave a character in the log.
        const Lines before = logLines();
        QTest::keyClick(form->logView(), Qt::Key_Escape);
        EXPECT_EQ(logLines(), before) << clickCaption(offer);
    }
    // The log is the editor it always was.
    scriptRun->offerClick(TClickOffer::None);
    // With the button's keys off, both Ctrl combinations go to the editor, and each adds one line.
    const std::size_t lines = logLines().size();
    QTest::keyClick(form->logView(), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(form->logView(), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(logLines().size(), lines + 2);
}

// A console program in the window: Esc is "Stop".
TEST_F(ButtonKeys, EscStopsARunningConsoleProgram) {
    // The program has to be found and started on the real disk, so the run gets the real file
    // layer and, below, the real PATH. Both are set before the form is made.
    runFiles = &diskLayer;
    env.set("PATH", qEnvironmentVariable("PATH").toStdString());
    showWithTheLogFocused({script("d.pmb", "")});
    // Returns while the program is still running; the run now waits for it and offers Stop.
    run("RUNDOS;sleep;30;");
    ASSERT_EQ(scriptRun->offer(), TClickOffer::Stop);
    ASSERT_TRUE(scriptRun->state().Waiting);
    const Lines before = logLines();
    QTest::keyClick(form->logView(), Qt::Key_Escape);
    // Waiting ends with the key itself, before the program's end has been noticed.
    EXPECT_FALSE(scriptRun->state().Waiting) << "the pump goes on at once";
    EXPECT_EQ(logLines(), before);
    // Polls for at most 1000 times 10 ms, or ten seconds. The program would sleep for 30, so its
    // closing line within that time shows that it was stopped and did not just finish.
    for (int i = 0; i < 1000 && logLines().back() != "DOS Console :>"; ++i) QTest::qWait(10);
    EXPECT_EQ(logLines().back(), "DOS Console :>") << "the program was stopped";
}

}  // namespace

namespace {

// The real boxes: a question that its run no longer needs closes at once.
class RealBoxes : public ::testing::Test {
protected:
    // Members are destroyed from the last to the first: the form goes before the run it shows, and
    // the run before the dialogs, environment and files it was given by reference.
    QTemporaryDir dir;
    platform::TQtDialogs dialogs;
    platform::TMemoryEnvironment env;
    FakeFileSystem disk;
    // Lays the file commands over the fake disk, so the script's files are not looked for on the
    // real one.
    platform::TFileLayer files{disk};
    std::unique_ptr<TScriptRun> scriptRun;
    std::unique_ptr<TForm1> form;

    // Shows a form running a script of `bytes`, its pump driven by hand;
    // the script's path.
    std::string show(const std::string& bytes) {
        std::string path = dir.filePath("s.pmb").toStdString();
        std::ofstream(path, std::ios::binary) << bytes;
        scriptRun = std::make_unique<TScriptRun>(
            platform::TCommandLine{"/opt/pimbrel/pimbrel", {path}},
            TRunnerServices{dialogs, env, platform::systemClock(), files});
        form = std::make_unique<TForm1>(*scriptRun);
        // The boxes belong to the form, which does not exist until here, so the parent is set
        // before the first question can open.
        dialogs.setParent(form.get());
        form->show();
        scriptRun->pumpTimer().setEnabled(false);
        return path;
    }

    // Lists the message boxes on the screen. Hidden ones are left out, since a closed box can
    // still be among the top-level widgets for a while.
    static std::vector<QMessageBox*> openBoxes() {
        std::vector<QMessageBox*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                out.push_back(box);
        return out;
    }
};

TEST_F(RealBoxes, RunNowClosesTheOpenQuestionAndTheNewRunAsksAgain) {
    const std::string path = show("ASK;go on?;THERE;\r\nLABEL;THERE;\r\n");

    // 99 cannot be a real result: if the timer's code never ran, both checks below would fail.
    std::size_t openBefore = 0, openAfter = 99;
    // The tick further down does not return while the box is open, so everything done to the box
    // is set up first and runs from the box's own event loop.
    QTimer::singleShot(50, form.get(), [&] {
        openBefore = openBoxes().size();
        form->runNowAction()->trigger();
        scriptRun->pumpTimer().setEnabled(false);  // the new run's lines are fed by hand
        openAfter = openBoxes().size();
    });
    emit scriptRun->pumpTimer().OnTimer();  // ASK: returns once the box is closed
    EXPECT_EQ(openBefore, 1u);
    EXPECT_EQ(openAfter, 0u) << "the old question must close at once";
    std::vector<std::string> log;
    const TTextStore& s = form->logView()->store();
    for (std::size_t i = 0; i < s.lineCount(); ++i) log.emplace_back(s.line(i));
    // The first question has no answer line: its run was given up while it waited, and whatever
    // the closing box returned must not be logged.
    EXPECT_EQ(log, (std::vector<std::string>{"Pimbrel start...", path, "Query: GO ON?",
                                             "Pimbrel start...", path}));

    // The new run's question is answered by the user.
    QTimer::singleShot(50, form.get(), [&] {
        std::vector<QMessageBox*> boxes = openBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        boxes[0]->button(QMessageBox::Yes)->click();
    });
    // The second run stands at its first line, so this tick asks the question again.
    emit scriptRun->pumpTimer().OnTimer();
    // Read from the end: the label is last, the jump to it comes before that, and the answer is
    // third from last.
    EXPECT_EQ(std::string(s.line(s.lineCount() - 1)), " :THERE");
    EXPECT_EQ(std::string(s.line(s.lineCount() - 3)), "RESULT: Answer is \"Yes\"");
}

// An I/O failure no line tests for: the box names it, the run halts once it
// is closed, and "Run now" while it is open leaves the new run alone.
TEST_F(RealBoxes, AnUntestedIoFailureShowsItsBoxThenHalts) {
    // The fake disk has no folder "missing", so CREATE fails, and no line after it tests for the
    // failure.
    show("CREATE;missing\\new.txt;\r\nSAY;not reached;\r\n");
    QSignalSpy halted(scriptRun.get(), &TScriptRun::halted);

    std::string title, text;
    bool critical = false;
    // Copies what the box shows while it is open; the box may be gone once the tick returns, so
    // the values are checked from these copies.
    QTimer::singleShot(50, form.get(), [&] {
        std::vector<QMessageBox*> boxes = openBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        title = boxes[0]->windowTitle().toStdString();
        text = boxes[0]->text().toStdString();
        critical = boxes[0]->icon() == QMessageBox::Critical;
        EXPECT_EQ(halted.count(), 0) << "not before the user has read it";
        boxes[0]->button(QMessageBox::Ok)->click();
    });
    emit scriptRun->pumpTimer().OnTimer();
    EXPECT_EQ(title, "Pimbrel");
    EXPECT_EQ(text, "File not found.");
    EXPECT_TRUE(critical);
    EXPECT_EQ(halted.count(), 1);
    EXPECT_EQ(scriptRun->activity(), TScriptRun::TActivity::Halted);
    const TTextStore& s = form->logView()->store();
    // The failure is told in the box alone; the log ends with the command that failed.
    EXPECT_EQ(std::string(s.line(s.lineCount() - 1)), "Create MISSING\\NEW.TXT");
    // A tick after the halt must run nothing, so "not reached" does not appear.
    emit scriptRun->pumpTimer().OnTimer();
    EXPECT_EQ(std::string(s.line(s.lineCount() - 1)), "Create MISSING\\NEW.TXT");

    // "Run now" while the next run's box is open: the run after it is not
    // halted by it.
    form->runNowAction()->trigger();
    scriptRun->pumpTimer().setEnabled(false);
    // This time the box is not answered: "Run now" is chosen while it is open, which closes it and
    // starts a third run within the second run's tick.
    QTimer::singleShot(50, form.get(), [&] {
        form->runNowAction()->trigger();
        scriptRun->pumpTimer().setEnabled(false);
        EXPECT_TRUE(openBoxes().empty()) << "the new run closes the old box";
    });
    emit scriptRun->pumpTimer().OnTimer();
    // Still the one halt of the first run. The second run's failed line comes back from its box
    // after the third run has begun, and must not halt that one.
    EXPECT_EQ(halted.count(), 1);
    EXPECT_TRUE(scriptRun->state().Ready) << "the new run goes on";
    EXPECT_NE(scriptRun->activity(), TScriptRun::TActivity::Halted);
}

// "Exit" while a question waits: the box closes and the program ends.
TEST_F(RealBoxes, ExitWhileAQuestionIsOpenClosesItAndEnds) {
    show("ASK;go on?;THERE;\r\nLABEL;THERE;\r\n");
    QSignalSpy closed(scriptRun.get(), &TScriptRun::ended);
    std::size_t openBefore = 0;
    QTimer::singleShot(50, form.get(), [&] {
        openBefore = openBoxes().size();
        form->exitAction()->trigger();
    });
    emit scriptRun->pumpTimer().OnTimer();  // ASK: returns once the box is closed
    EXPECT_EQ(openBefore, 1u);
    EXPECT_TRUE(openBoxes().empty());
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(closed.at(0).at(0).toInt(), 0);
    const TTextStore& s = form->logView()->store();
    EXPECT_EQ(std::string(s.line(s.lineCount() - 1)), "Query: GO ON?") << "no answer was logged";
}

}  // namespace
