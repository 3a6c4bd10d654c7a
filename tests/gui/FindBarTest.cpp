// The find bar by its pixels and keys: matches found as typed, counted as
// "n of m", filled under every rule's colour with the selection on top, and
// lines that come while it is open; then saving the log from the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FormFixture.h"
#include "MemoProbes.h"
#include "ScratchFolder.h"
#include "colorlog/ColorMemo.h"
#include "colorlog/FindBar.h"
#include "platform/OutputStream.h"
#include "runner/DesignedFont.h"
#include "runner/FormDesign.h"

namespace {

// The fill the memo paints under a match, as a QColor so that it can be compared with the pixels
// of a grabbed image.
const QColor kFind = toQColor(TColorMemo::kFindBrush);

// Polls until the bar has no search work left. The search goes on between events, so the wait has
// to run the event loop. There is no time limit: a search that stays busy keeps the test here.
void settle(const TFindBar& bar) {
    while (bar.busy()) QTest::qWait(1);
    // The search may be over before the view has scrolled and repainted; these 30 ms take those
    // events, so that a grab after this call shows the final state.
    QTest::qWait(30);
}

// A memo and its find bar in a bare window, with no form and no script run. A test fills the memo,
// calls search(), and compares a grab of the viewport with the places the memo itself reports for
// the matches.
class FindBarPixels : public ::testing::Test {
protected:
    QWidget window;
    // The memo and the bar are children of `window`, which deletes them. `window` is declared
    // first because both take its address, and the bar needs the memo.
    TColorMemo* memo = new TColorMemo(&window);
    TFindBar* bar = new TFindBar(*memo, &window);

    void SetUp() override {
        // The expected colours in the cases, such as red for a line with "ERROR:", come from these
        // designed rules, so they are loaded before anything is painted.
        TFormDesign::instance().loadColorRules("Memo1", memo->ColorRules());
        memo->setFont(designedFont("Memo1"));
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(memo, 1);
        layout->addWidget(bar);
        window.resize(640, 400);
        window.show();
        // Positions and grabs mean something only once the layout has run and the window is
        // exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Opens the bar and searches as a user would. The case option is set before the text, so that
    // the search the text starts already runs with it; the call returns when the count is final
    // and the view painted.
    void search(const char* pattern, bool matchCase) {
        bar->open();
        bar->matchCaseButton()->setChecked(matchCase);
        bar->field()->setText(QString::fromUtf8(pattern));
        settle(*bar);
    }

    std::int64_t charOf(TLogMatch m) const {
        return memo->lineIndex(std::int64_t(m.line)) + std::int64_t(m.offset);
    }
    // The rectangle a match covers in the viewport: one row high and `length` columns wide. This
    // needs a match that stays on one row and a pattern with one byte per column, as the plain
    // ASCII patterns here have.
    QRect cells(std::int64_t ch, std::size_t length) const {
        return {memo->posFromChar(ch), QSize(int(length) * memo->charWidth(), memo->rowHeight())};
    }
    // The cells show `text` on `fill`: most pixels are the fill, every one
    // lies between the two, and some glyph pixels are near the text's colour.
    static void expectCells(const QImage& shot, QRect r, QColor fill, QColor text,
                            const std::string& what) {
        int filled = 0, total = 0;
        // `worst` grows from 0 to the largest distance from the blend of the two colours, while
        // `nearest` falls from a huge start to the smallest distance from the text's colour.
        double worst = 0, nearest = 1e9;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                ++total;
                if (distance(c, fill) < 20) ++filled;
                // Smoothed glyph edges mix fill and text, so a pixel is judged by its distance
                // from the mixes of the two and not from either one.
                worst = std::max(worst, offSegment(c, fill, text));
                nearest = std::min(nearest, distance(c, text));
            }
        // With no pixels there is nothing to judge. The assertion leaves this helper, not the test
        // that called it.
        ASSERT_GT(total, 0) << what;
        // The bound is a third of the cells: of 300 pixels at least 101 must be the fill, which
        // leaves room for dense glyphs.
        EXPECT_GT(filled, total / 3) << what << ": not on its fill";
        EXPECT_LT(worst, 45) << what << ": a pixel of another colour";
        EXPECT_LT(nearest, 60) << what << ": no glyph in the text's colour";
    }
    // Counts the pixels of the find fill in the whole image. Zero proves that no match is filled
    // anywhere, not just at the places a case lists.
    int findPixels(const QImage& shot) const {
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (distance(shot.pixelColor(x, y), kFind) < 10) ++n;
        return n;
    }
};

struct THighlight {
    std::size_t line;
    // Counted from the start of the line: in "NOTE: word" the match for "word" is at 6.
    std::size_t offset;
    QColor text;  // the rule's colour, which the match keeps
};

// One search and what it must show. If `arriving` is not empty, `countAfter` must be set too,
// since the count is then compared with it; a case without arriving lines leaves it null.
struct TFindCase {
    const char* what;
    std::vector<std::string> lines;
    const char* pattern;
    bool matchCase;
    const char* count;  // the bar's "n of m"
    // Empty when nothing matches; the selection and its colours are then not checked.
    std::optional<TLogMatch> selected;
    std::vector<THighlight> highlighted;  // shown and not selected
    std::vector<std::string> arriving;    // appended once the search is done
    const char* countAfter = nullptr;
};

std::vector<std::string> numbered(std::size_t n, std::size_t at, const std::string& special) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < n; ++i)
        lines.push_back(i == at ? special : "line " + std::to_string(i));
    return lines;
}

}  // namespace

TEST_F(FindBarPixels, FindsCountsAndFillsMatchesUnderEveryRuleWithTheSelectionOnTop) {
    // The colour of text that no rule paints, as in "plain word".
    const QColor text = memo->palette().color(QPalette::Text);
    const QColor red(255, 0, 0), green(0, 128, 0), gray(128, 128, 128), blue(0, 0, 255),
        teal(0, 128, 128);
    // The short logs fit in the view, so their first match is the selected one. With "WORD" and
    // match case on, "Word word WORD" skips offsets 0 and 5 and selects 10, and the match in
    // "ERROR: WORD" makes it "1 of 2"; with match case off the same first line gives three
    // matches, the first at 0.
    const TFindCase cases[] = {
        {"none", {"ERROR: disk full", "plain"}, "absent", false, "0 of 0", std::nullopt, {}, {}},
        {"one",
         {"NOTE: copied 3 files", "plain text"},
         "copied",
         false,
         "1 of 1",
         TLogMatch{0, 6},
         {},
         {}},
        {"many, one under each rule",
         {"ERROR: word here", "NOTE: word", "RESULT: word", " :word", "<: word out", "plain word"},
         "word",
         false,
         "1 of 6",
         TLogMatch{0, 7},
         {{1, 6, green}, {2, 8, gray}, {3, 2, blue}, {4, 3, teal}, {5, 6, text}},
         {}},
        {"match case",
         {"Word word WORD", "ERROR: WORD"},
         "WORD",
         true,
         "1 of 2",
         TLogMatch{0, 10},
         {{1, 7, red}},
         {}},
        {"any case",
         {"Word word WORD"},
         "WORD",
         false,
         "1 of 3",
         TLogMatch{0, 0},
         {{0, 5, text}, {0, 10, text}},
         {}},
        {"across the look-back: far above a view at the end",
         numbered(300, 5, "ERROR: far away"),
         "far",
         false,
         "1 of 1",
         TLogMatch{5, 7},
         {},
         {}},
        {"a line arriving during the search",
         {"plain"},
         "late",
         false,
         "0 of 0",
         std::nullopt,
         {},
         {"NOTE: late line", "late again"},
         "1 of 2"},
        {"the last line",
         numbered(200, 199, "RESULT: the end"),
         "end",
         false,
         "1 of 1",
         TLogMatch{199, 12},
         {},
         {}},
    };
    for (const TFindCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one bar and one memo, so each starts from a closed bar and no text.
        // Clearing the field also matters because a line edit reports a change only when its text
        // differs, and two cases in a row search for "WORD".
        bar->close();
        bar->field()->clear();
        memo->clear();
        for (const std::string& l : c.lines) memo->appendLine(l);
        QTest::qWait(30);
        search(c.pattern, c.matchCase);
        EXPECT_EQ(bar->countLabel()->text().toStdString(), c.count);
        EXPECT_EQ(bar->currentMatch(), c.selected);
        const std::size_t length = std::strlen(c.pattern);
        // Taken from the viewport, whose coordinates are the ones cells() gives.
        QImage shot = memo->viewport()->grab().toImage();
        if (c.selected) {
            const std::int64_t at = charOf(*c.selected);
            EXPECT_EQ(memo->selectionStart(), at);
            // The end is one past the last character: "copied" at 6 is selected from 6 to 12.
            EXPECT_EQ(memo->selectionEnd(), at + std::int64_t(length));
            const QPalette pal = memo->palette();
            // On the selected match the palette's highlight colours replace both the find fill and
            // the rule's text colour.
            expectCells(shot, cells(at, length), pal.color(QPalette::Highlight),
                        pal.color(QPalette::HighlightedText), "the selected match");
        }
        for (const THighlight& h : c.highlighted)
            expectCells(shot, cells(charOf({h.line, h.offset}), length), kFind, h.text,
                        "match on line " + std::to_string(h.line));
        // The selected match is painted in the selection's colour, so it adds nothing to this
        // count even when it is the one match.
        if (c.highlighted.empty()) {
            EXPECT_EQ(findPixels(shot), 0) << "no match but the selected";
        }
        // The search has ended with no match here, and the bar must still take in lines appended
        // afterwards. The first of them to match becomes the current one and the next is just
        // filled.
        if (!c.arriving.empty()) {
            for (const std::string& l : c.arriving) memo->appendLine(l);
            settle(*bar);
            EXPECT_EQ(bar->countLabel()->text().toStdString(), c.countAfter);
            ASSERT_TRUE(bar->currentMatch().has_value()) << "the first that came is shown";
            EXPECT_EQ(bar->currentMatch()->line, c.lines.size());
            shot = memo->viewport()->grab().toImage();
            expectCells(shot, cells(charOf({c.lines.size() + 1, 0}), length), kFind, text,
                        "the second line that came");
        }
    }
}

TEST_F(FindBarPixels, ALongLogIsSearchedInSlicesAndTheCountFinishesBetweenEvents) {
    // Lines that hold the word far from the view: the first slice does not
    // read them all, and events are taken in between.
    for (int i = 0; i < 400000; ++i)
        memo->appendLine(i % 1000 == 999 ? "ERROR: needle " + std::to_string(i)
                                         : "a line of the long log " + std::to_string(i));
    QTest::qWait(30);
    bar->open();
    bar->field()->setText("needle");
    // No event has been taken since the text was set, so whatever is counted by now was counted
    // within setText().
    EXPECT_TRUE(bar->busy()) << "the count is left to later slices";
    // The plus marks a count that may still grow; it is gone from the final "400 of 400".
    EXPECT_TRUE(bar->countText().endsWith("+"));
    int turns = 0;
    while (bar->busy()) {
        QTest::qWait(1);
        ++turns;
    }
    // More than one turn of the event loop shows that the rest was not read in one go, which would
    // freeze the window.
    EXPECT_GT(turns, 1);
    // The view follows the end, where the search starts: the last is found.
    EXPECT_EQ(bar->countText().toStdString(), "400 of 400");
    EXPECT_EQ(bar->currentMatch()->line, 399999u);
    bar->findNext();
    settle(*bar);
    EXPECT_EQ(bar->countText().toStdString(), "1 of 400") << "after the last: the first";
    EXPECT_LE(memo->firstVisibleLine(), 999) << "scrolled to it";
    bar->findPrevious();
    settle(*bar);
    EXPECT_EQ(bar->countText().toStdString(), "400 of 400") << "before the first: the last";
}

namespace {

// The real form without a script, with four lines added to its log. Three of them hold "word", and
// "no match" is there to be passed over.
class FindKeys : public FormFixture {
protected:
    void SetUp() override {
        makeForm({});
        form->show();
        form->activateWindow();
        // A widget has the keyboard focus only in the active window, and these tests check
        // hasFocus().
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        for (const char* l : {"first word", "NOTE: a word", "no match", "ERROR: last word"})
            form->logView()->appendLine(l);
        QTest::qWait(30);
    }
    std::string count() const { return form->findBar()->countLabel()->text().toStdString(); }
};

}  // namespace

// Drives the bar by keys alone. The log is an editor, so its line count and length are noted
// first, to show at the end that no shortcut was typed into it.
TEST_F(FindKeys, CtrlFOpensEnterAndF3GoOnShiftGoesBackEscCloses) {
    TFindBar* bar = form->findBar();
    ASSERT_FALSE(bar->isVisible());
    const std::int64_t lines = form->logView()->lineCount();
    const std::int64_t lengthBefore = form->logView()->textLength();
    form->logView()->setFocus();
    QTest::keyClick(form->logView(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->field()->hasFocus());
    // The letters arrive one at a time and each changes the pattern; the count is read after the
    // last.
    QTest::keyClicks(bar->field(), "word");
    settle(*bar);
    EXPECT_EQ(count(), "1 of 3");
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* count;
    } steps[] = {
        {Qt::Key_Return, Qt::NoModifier, "2 of 3"},    {Qt::Key_F3, Qt::NoModifier, "3 of 3"},
        {Qt::Key_Enter, Qt::KeypadModifier, "1 of 3"}, {Qt::Key_F3, Qt::ShiftModifier, "3 of 3"},
        {Qt::Key_Return, Qt::ShiftModifier, "2 of 3"},
    };
    // The steps build on each other from "1 of 3": forward to 2 and 3, forward past the end to 1,
    // then back past the start to 3, and back to 2.
    for (const auto& s : steps) {
        QTest::keyClick(bar->field(), s.key, s.modifiers);
        settle(*bar);
        EXPECT_EQ(count(), s.count);
    }
    // F3 from the log too, as a window's key.
    form->logView()->setFocus();
    // The steps left the second match current, so this one goes on to the third.
    QTest::keyClick(form->logView(), Qt::Key_F3);
    settle(*bar);
    EXPECT_EQ(count(), "3 of 3");
    EXPECT_EQ(form->logView()->selectedText(), "word");

    // Esc is tested as a key of the field, and the step before moved the focus to the log.
    bar->field()->setFocus();
    QTest::keyClick(bar->field(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(form->logView()->findHighlight().empty()) << "the matches' fill goes with it";
    EXPECT_TRUE(form->logView()->hasFocus());
    EXPECT_EQ(form->logView()->lineCount(), lines) << "no key reached the log as text";
    EXPECT_EQ(form->logView()->textLength(), lengthBefore);
}

namespace {

// The form with a scratch folder to save into. `folder` refers to the path inside `scratch`, so it
// has to be declared after it. The form is made but not shown, which lets a test add a log sink
// before the run logs its first lines.
class SaveLog : public FormFixture {
protected:
    ScratchFolder scratch;
    const std::filesystem::path& folder = scratch.path();
    void SetUp() override {
        // An empty path would make the tests write relative to the working directory.
        ASSERT_FALSE(folder.empty());
        makeForm({});
    }
    void show() {
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
};

}  // namespace

TEST_F(SaveLog, CtrlSWritesWhatTheLogFileOfTheSameRunHolds) {
    // The --log file's sink, beside the window's.
    int error = 0;
    const std::string logPath = (folder / "run.log").string();
    std::unique_ptr<platform::TOutputStream> logFile =
        platform::TOutputStream::openAppend(logPath, error);
    if (!logFile) logFile = platform::TOutputStream::create(logPath, error);
    ASSERT_TRUE(logFile) << error;
    // Added before show(), so that the file also gets the lines the run logs as the window opens;
    // otherwise it would lack the start of what the window saves.
    scriptRun->addLogSink([&](const TLogLine& line) { logFile->writeLine(line.mark, line.text); });
    show();
    for (const char* l : {"SAY First line", "SAY ERROR: with a colour", "SAY", "HELP"}) run(l);
    // Lines may still be in the stream's buffer, and the file is read back from disk below.
    logFile->flush();
    QTest::qWait(30);

    const std::string saved = (folder / "saved.txt").string();
    // The scripted answer has to be queued before the key, since the box is answered the moment it
    // is asked for.
    dialogs.push(platform::TScriptedDialogs::Answer::Typed(saved));
    QTest::keyClick(form->logView(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(dialogs.lastCaption(), "Save log");
    ASSERT_TRUE(std::filesystem::exists(saved));
    // Two empty files would be equal too, so the size is checked first.
    EXPECT_GT(std::filesystem::file_size(saved), 100u);
    EXPECT_EQ(contentsOf(saved), contentsOf(logPath));
    EXPECT_TRUE(dialogs.errorsShown().empty());

    // Cancelled: nothing is written.
    dialogs.push(platform::TScriptedDialogs::Answer::Cancel());
    // The file of the first save must go, or its presence would say nothing about the cancelled
    // one.
    std::filesystem::remove(saved);
    form->saveLogAction()->trigger();
    EXPECT_FALSE(std::filesystem::exists(saved));
}

// Saves to two targets that cannot be written, each with its own system error, then looks for
// anything left behind in either folder.
TEST_F(SaveLog, AFailingTargetShowsAnErrorAndLeavesNothingUnderItsName) {
    show();
    form->logView()->appendLine("a line");
    // A folder that is not there, and a folder where the file would be.
    const std::string missing = (folder / "missing" / "log.txt").string();
    const std::string aFolder = (folder / "sub").string();
    std::filesystem::create_directory(aFolder);
    for (const std::string& target : {missing, aFolder}) {
        dialogs.push(platform::TScriptedDialogs::Answer::Typed(target));
        form->saveLogAction()->trigger();
    }
    // Stops the test here if a message is missing, since both are read by index next.
    ASSERT_EQ(dialogs.errorsShown().size(), 2u);
    EXPECT_EQ(dialogs.errorsShown()[0],
              "Pimbrel: Cannot save the log to " + missing + ": No such file or directory");
    EXPECT_EQ(dialogs.errorsShown()[1],
              "Pimbrel: Cannot save the log to " + aFolder + ": Is a directory");
    EXPECT_TRUE(std::filesystem::is_empty(aFolder));
    // The scratch folder may hold one entry, the "sub" made above; a second would be a leftover of
    // a failed save.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file is left";
}

TEST_F(SaveLog, IsDroppedWhileALongCommandHoldsTheWindow) {
    show();
    // Sent by hand in place of a long command, which would report the same way that it holds the
    // window.
    emit scriptRun->holdingInput(true);
    // The first trigger must not use this answer; it stays queued and serves the second trigger,
    // after the hold has ended.
    dialogs.push(platform::TScriptedDialogs::Answer::Typed((folder / "held.txt").string()));
    form->saveLogAction()->trigger();
    EXPECT_EQ(dialogs.lastCaption(), "") << "no box within the command's step";
    emit scriptRun->holdingInput(false);
    form->saveLogAction()->trigger();
    EXPECT_EQ(dialogs.lastCaption(), "Save log");
    EXPECT_TRUE(std::filesystem::exists(folder / "held.txt"));
}

TEST_F(SaveLog, TheLogsContextMenuOffersFindAndSave) {
    show();
    QStringList items;
    // The menu runs its own event loop, so sendEvent() returns only when the menu is closed. The
    // timer is set first and fires inside that loop, where it reads the items and closes the menu.
    QTimer::singleShot(50, [&] {
        for (QMenu* menu : form->logView()->findChildren<QMenu*>()) {
            if (!menu->isVisible()) continue;
            for (QAction* a : menu->actions()) items << a->text();
            menu->close();
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                            form->logView()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(form->logView()->viewport(), &event);
    EXPECT_TRUE(items.contains(QString::fromUtf8("Save log\u2026")))
        << items.join("|").toStdString();
    EXPECT_TRUE(items.contains(QString::fromUtf8("Find\u2026")));
    EXPECT_TRUE(items.contains("Run now")) << "the window's items stay";
}
