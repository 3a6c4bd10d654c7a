// TMemo as a text control: typing, editing keys, caret moves, selection by keys, clipboard,
// Change().
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <string>
#include <vector>

#include "MemoProbes.h"
#include "colorlog/Memo.h"

using namespace std::string_literals;

namespace {

using Lines = std::vector<std::string>;

// Counts the change notifications, and notes what the memo said at the last one.
class TCountingMemo : public TMemo {
public:
    using TMemo::TMemo;
    // Set back to 0 by load() and by single cases, so a test counts from its own starting point.
    int changes = 0;
    // This and the caret are read inside Change() itself. A memo that notified before it had
    // finished its update would leave old values here, which a look at the memo afterwards could
    // not show.
    std::int64_t lengthAtChange = -1;
    std::int64_t caretAtChange = -1;

protected:
    // The base method is not called. The textChanged signal is still expected once per change
    // further down, so it must not depend on TMemo::Change() being reached.
    void Change() override {
        ++changes;
        lengthAtChange = textLength();
        caretAtChange = caretPosition();
    }
};

class MemoEdit : public ShownMemo<TCountingMemo> {
protected:
    // Fills the memo line by line and then zeroes the counter, after settle(), so that neither the
    // clearing nor the appending counts as a change made by the test. An empty list leaves an
    // empty memo.
    void load(const Lines& lines) {
        memo.clear();
        for (const std::string& line : lines) memo.appendLine(line);
        settle();
        memo.changes = 0;
    }

    Lines lines() const {
        Lines out;
        for (std::size_t i = 0; i < memo.store().lineCount(); ++i)
            out.emplace_back(memo.store().line(i));
        // The lines are copies, so the result stays good when the memo changes later.
        return out;
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(&memo, key, modifiers);
    }
};

}  // namespace

TEST_F(MemoEdit, TypingInsertsAtTheCaretAndReplacesTheSelection) {
    load({"hello", "world"});
    // Positions count bytes from the start of the text, and a line break counts as two, CR and LF.
    // Here 2 is between "he" and "llo".
    memo.setCaretPosition(2);
    QTest::keyClicks(&memo, "XY");
    EXPECT_EQ(lines(), (Lines{"heXYllo", "world"}));
    EXPECT_EQ(memo.caretPosition(), 4);

    // "Yllo", the line break and "wor" give way to one two-byte character.
    memo.setSelection(3, 12);
    // The character is sent as the text of a key event with no key of its own, since it lies
    // beyond what a plain key click types.
    QTest::sendKeyEvent(QTest::Click, &memo, Qt::Key_unknown, QString::fromUtf8("\xc3\xa9"),
                        Qt::NoModifier);
    EXPECT_EQ(lines(), (Lines{"heX\xc3\xa9ld"}));
    // The selection began at 3 and the new character has two bytes, so the caret ends at 3 + 2 =
    // 5.
    EXPECT_EQ(memo.caretPosition(), 5);
    EXPECT_FALSE(memo.hasSelection());

    // Ctrl with a letter is a command, not text.
    press(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(lines(), (Lines{"heX\xc3\xa9ld"}));
}

TEST_F(MemoEdit, EnterBreaksTheLineAtTheCaret) {
    // The caret lands behind the new break, two bytes on from where the text was split. Over a
    // selection the text goes first: in "abcd", "ef" the range 1 to 7 takes "bcd", the break and
    // "e", leaving "af"; the break then goes in at 1 and the caret to 3.
    const struct {
        const char* what;
        Lines before;
        std::int64_t anchor;
        std::int64_t caret;
        Qt::Key key;
        Lines after;
        std::int64_t caretAfter;
    } cases[] = {
        {"in the middle", {"abcd"}, 2, 2, Qt::Key_Return, {"ab", "cd"}, 4},
        {"at a line's end", {"ab", "cd"}, 2, 2, Qt::Key_Return, {"ab", "", "cd"}, 4},
        {"at the start", {"ab"}, 0, 0, Qt::Key_Enter, {"", "ab"}, 2},
        {"in an empty memo", {}, 0, 0, Qt::Key_Return, {"", ""}, 2},
        {"over a selection", {"abcd", "ef"}, 1, 7, Qt::Key_Return, {"a", "f"}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        load(c.before);
        // With anchor and caret equal this only places the caret, so one table serves for both
        // kinds of case.
        memo.setSelection(c.anchor, c.caret);
        press(c.key);
        EXPECT_EQ(lines(), c.after);
        EXPECT_EQ(memo.caretPosition(), c.caretAfter);
    }
}

TEST_F(MemoEdit, BackspaceAndDeleteTakeACharacterOrALineBreakWhole) {
    // A key takes one unit, whatever its size in bytes: a CR LF pair, even with the caret between
    // the two, or a whole UTF-8 character. In "a\xff\xa9" the last byte belongs to no valid
    // sequence, so Backspace takes that byte alone and goes from 3 to 2.
    const struct {
        const char* what;
        Lines before;
        // The anchor may lie behind the caret: 5 and 1 select the same text as 1 and 5, and after
        // the deletion the caret is at the lower end either way.
        std::int64_t anchor;
        std::int64_t caret;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Lines after;
        std::int64_t caretAfter;
    } cases[] = {
        {"Backspace joins a line to the one above",
         {"ab", "cd"},
         4,
         4,
         Qt::Key_Backspace,
         {},
         {"abcd"},
         2},
        {"Delete joins the next line", {"ab", "cd"}, 2, 2, Qt::Key_Delete, {}, {"abcd"}, 2},
        {"Delete between CR and LF takes the pair",
         {"ab", "cd"},
         3,
         3,
         Qt::Key_Delete,
         {},
         {"abcd"},
         2},
        {"an empty line goes with one Backspace",
         {"ab", "", "cd"},
         6,
         6,
         Qt::Key_Backspace,
         {},
         {"ab", "cd"},
         4},
        {"Backspace takes a whole UTF-8 character",
         {"a\xc3\xa9"},
         3,
         3,
         Qt::Key_Backspace,
         {},
         {"a"},
         1},
        {"Delete takes a whole UTF-8 character", {"\xc3\xa9z"}, 0, 0, Qt::Key_Delete, {}, {"z"}, 0},
        {"an invalid byte is a character",
         {"a\xff\xa9"},
         3,
         3,
         Qt::Key_Backspace,
         {},
         {"a\xff"},
         2},
        {"Backspace at the start does nothing", {"ab"}, 0, 0, Qt::Key_Backspace, {}, {"ab"}, 0},
        {"Delete at the end does nothing", {"ab"}, 2, 2, Qt::Key_Delete, {}, {"ab"}, 2},
        {"Backspace takes the selection", {"ab", "cd"}, 1, 5, Qt::Key_Backspace, {}, {"ad"}, 1},
        {"Delete takes the selection", {"ab", "cd"}, 5, 1, Qt::Key_Delete, {}, {"ad"}, 1},
        {"Ctrl+Backspace takes the word",
         {"one two"},
         7,
         7,
         Qt::Key_Backspace,
         Qt::ControlModifier,
         {"one "},
         4},
        {"Ctrl+Delete takes the word and the blank after it",
         {"one two"},
         0,
         0,
         Qt::Key_Delete,
         Qt::ControlModifier,
         {"two"},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        load(c.before);
        memo.setSelection(c.anchor, c.caret);
        press(c.key, c.modifiers);
        EXPECT_EQ(lines(), c.after);
        EXPECT_EQ(memo.caretPosition(), c.caretAfter);
        EXPECT_FALSE(memo.hasSelection());
    }
}

// "abc" 0-2, CR LF 3-4, "de" 5-6, CR LF 7-8, "" 9, CR LF 9-10, "f\tg" 11-13.
TEST_F(MemoEdit, ArrowsHomeAndEndMoveTheCaretAndShiftSelects) {
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // Without Shift the anchor ends up where the caret does; with Shift it stays. A plain arrow
    // over a selection goes to the end on its side and no further: with 1 to 6 selected, Left
    // gives 1 and Right gives 6.
    const struct {
        const char* what;
        std::int64_t anchor;
        std::int64_t caret;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::int64_t anchorAfter;
        std::int64_t caretAfter;
    } cases[] = {
        {"Right", 1, 1, Qt::Key_Right, {}, 2, 2},
        {"Right over a line break is one step", 3, 3, Qt::Key_Right, {}, 5, 5},
        {"Left over a line break is one step", 5, 5, Qt::Key_Left, {}, 3, 3},
        {"Left at the start stays", 0, 0, Qt::Key_Left, {}, 0, 0},
        {"Right at the end stays", 14, 14, Qt::Key_Right, {}, 14, 14},
        {"Right over a tab is one step", 12, 12, Qt::Key_Right, {}, 13, 13},
        {"Shift+Right selects", 2, 2, Qt::Key_Right, shift, 2, 3},
        {"Shift+Right extends over a break", 2, 3, Qt::Key_Right, shift, 2, 5},
        {"Shift+Left shrinks", 1, 6, Qt::Key_Left, shift, 1, 5},
        {"Left drops a selection at its start", 6, 1, Qt::Key_Left, {}, 1, 1},
        {"Right drops a selection at its end", 6, 1, Qt::Key_Right, {}, 6, 6},
        {"Down keeps the column", 1, 1, Qt::Key_Down, {}, 6, 6},
        {"Down to a shorter line ends there", 3, 3, Qt::Key_Down, {}, 7, 7},
        {"Up keeps the column", 6, 6, Qt::Key_Up, {}, 1, 1},
        {"Up on the first line stays", 2, 2, Qt::Key_Up, {}, 2, 2},
        {"Down on the last line stays", 12, 12, Qt::Key_Down, {}, 12, 12},
        {"Shift+Down selects a line's worth", 1, 1, Qt::Key_Down, shift, 1, 6},
        {"Home", 6, 6, Qt::Key_Home, {}, 5, 5},
        {"End", 5, 5, Qt::Key_End, {}, 7, 7},
        {"Shift+End", 5, 5, Qt::Key_End, shift, 5, 7},
        {"Shift+Home", 13, 13, Qt::Key_Home, shift, 13, 11},
        {"Ctrl+Home", 6, 6, Qt::Key_Home, ctrl, 0, 0},
        {"Ctrl+End", 1, 1, Qt::Key_End, ctrl, 14, 14},
        {"Ctrl+Shift+Home", 6, 6, Qt::Key_Home, ctrl | shift, 6, 0},
        {"Ctrl+Shift+End", 1, 1, Qt::Key_End, ctrl | shift, 1, 14},
        {"Ctrl+Right to the end of a last word", 0, 0, Qt::Key_Right, ctrl, 3, 3},
        {"Ctrl+Left from a line start is one step", 5, 5, Qt::Key_Left, ctrl, 3, 3},
    };
    // Loaded once for all the cases: these keys move and select but leave the text alone, as the
    // last check confirms, and setSelection() gives each case a fresh start.
    load({"abc", "de", "", "f\tg"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        memo.setSelection(c.anchor, c.caret);
        press(c.key, c.modifiers);
        // The memo reports a selection in ascending order, whichever way it was made, hence min
        // and max. The caret is checked separately to tell which end is the moving one.
        EXPECT_EQ(memo.selectionStart(), std::min(c.anchorAfter, c.caretAfter));
        EXPECT_EQ(memo.selectionEnd(), std::max(c.anchorAfter, c.caretAfter));
        EXPECT_EQ(memo.caretPosition(), c.caretAfter);
    }
    EXPECT_EQ(memo.changes, 0);
}

TEST_F(MemoEdit, UpAndDownAimAtOneColumnAcrossShortLinesAndTabs) {
    load({"abcdef", "x", "ghijkl", "\tz", "0123456789"});
    // Turns a line and a byte offset in it into a position in the whole text, so the expected
    // values need no counting of line breaks.
    const auto at = [&](std::size_t line, std::int64_t offset) {
        return memo.store().lineIndex(line) + offset;
    };
    memo.setCaretPosition(at(0, 3));
    // The steps form one walk, each starting where the last ended. The wanted column, 3, is kept
    // apart from the caret's real place: the step down from the tab starts at offset 0 and still
    // lands on offset 3 of the digits.
    const struct {
        Qt::Key key;
        std::int64_t caret;
    } steps[] = {
        {Qt::Key_Down, at(1, 1)},  // "x" is too short: its end
        {Qt::Key_Down, at(2, 3)},  // and the column comes back
        {Qt::Key_Down, at(3, 0)},  // column 3 is in the tab's first half
        {Qt::Key_Down, at(4, 3)}, {Qt::Key_Up, at(3, 0)}, {Qt::Key_Up, at(2, 3)},
    };
    for (const auto& s : steps) {
        press(s.key);
        EXPECT_EQ(memo.caretPosition(), s.caret);
    }
    // A column in the tab's second half lands after it.
    memo.setCaretPosition(at(4, 6));
    // Setting the caret gives a new column to aim at, 6 in place of 3. It falls in the other half
    // of the same tab, so the caret goes behind it, to offset 1.
    press(Qt::Key_Up);
    EXPECT_EQ(memo.caretPosition(), at(3, 1));
}

TEST_F(MemoEdit, PageKeysMoveTheViewAndTheCaretByAPage) {
    Lines log;
    for (int i = 0; i < 1000; ++i) log.push_back("line " + std::to_string(i));
    load(log);
    // Taken from the memo, because the number of rows depends on the font and the size of the
    // window.
    const int rows = memo.visibleRowCount();
    const auto at = [&](std::size_t line) { return memo.store().lineIndex(line) + 3; };
    memo.verticalScrollBar()->setValue(400);
    memo.setCaretPosition(at(410));

    // View and caret move by the same number of lines. With 20 rows the first line goes from 400
    // to 420 and the caret from 410 to 430, still ten rows below the top and at offset 3 in its
    // line.
    press(Qt::Key_PageDown);
    EXPECT_EQ(memo.firstVisibleLine(), 400 + rows);
    EXPECT_EQ(memo.caretPosition(), at(410 + rows));
    EXPECT_FALSE(memo.hasSelection());

    press(Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_EQ(memo.firstVisibleLine(), 400);
    EXPECT_EQ(memo.caretPosition(), at(410));
    // The anchor stayed where the first Page Down had put the caret, so the way back is what is
    // selected.
    EXPECT_EQ(memo.selectionEnd(), at(410 + rows));

    // At either end the caret still goes a page, as far as there is text.
    memo.verticalScrollBar()->setValue(0);
    memo.setCaretPosition(at(3));
    press(Qt::Key_PageUp);
    EXPECT_EQ(memo.firstVisibleLine(), 0);
    EXPECT_EQ(memo.caretPosition(), at(0));
    press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(memo.followsEnd());
    memo.setCaretPosition(at(995));
    press(Qt::Key_PageDown);
    EXPECT_EQ(memo.caretPosition(), at(999));
}

TEST_F(MemoEdit, CtrlHomeAndEndTakeTheViewAlongAndCtrlEndFollowsTheLog) {
    Lines log;
    for (int i = 0; i < 1000; ++i) log.push_back("line " + std::to_string(i));
    load(log);
    press(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(memo.caretPosition(), 0);
    EXPECT_EQ(memo.firstVisibleLine(), 0);
    // Leaving the end switches the following off, so lines that arrive later do not pull the
    // reader away from the top.
    EXPECT_FALSE(memo.followsEnd());

    press(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    // The anchor is at 0 from Ctrl+Home, so the selection spans the whole text, line breaks
    // included.
    EXPECT_EQ(memo.selectionEnd() - memo.selectionStart(), memo.textLength());
    EXPECT_EQ(memo.firstVisibleLine(), 1000 - memo.visibleRowCount());
    EXPECT_TRUE(memo.followsEnd());
    // A selection does not stop the following: one more line moves the view down by one, with 20
    // rows from 980 to 981.
    memo.appendLine("more");
    settle();
    EXPECT_EQ(memo.firstVisibleLine(), 1001 - memo.visibleRowCount());
}

TEST_F(MemoEdit, CutCopyAndPasteGoThroughTheClipboardAsText) {
    load({"alpha", "beta", "gamma"});
    memo.setSelection(2, 9);  // "pha", the line break, "be"
    press(Qt::Key_X, Qt::ControlModifier);
    // Inside the memo a break is CR LF, but on the clipboard it is a single LF.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "pha\nbe");
    EXPECT_EQ(lines(), (Lines{"alta", "gamma"}));
    EXPECT_EQ(memo.caretPosition(), 2);

    press(Qt::Key_End, Qt::ControlModifier);
    press(Qt::Key_V, Qt::ControlModifier);
    // The pasted text joins the line the caret is in: "gamma" takes up "pha", and the LF becomes a
    // break of the memo's own before "be".
    EXPECT_EQ(lines(), (Lines{"alta", "gammapha", "be"}));
    EXPECT_EQ(memo.caretPosition(), memo.textLength());

    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "alta\ngammapha\nbe");

    // Text from elsewhere: every kind of line break, and characters beyond ASCII.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("one\r\ntwo\nthree\r\xe2\x82\xac"));
    // Selects "alta" without the break behind it, so the last pasted piece, the three-byte
    // character, ends up as a line of its own. CR LF, LF and a lone CR each make one break, not
    // two for the pair.
    memo.setSelection(0, 4);
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(lines(), (Lines{"one", "two", "three", "\xe2\x82\xac", "gammapha", "be"}));
    EXPECT_EQ(memo.caretPosition(), memo.store().lineIndex(3) + 3);
}

TEST_F(MemoEdit, TypingOverASelectAllLeavesOneLine) {
    load({"a", "b", "c"});
    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_Z);
    EXPECT_EQ(lines(), (Lines{"z"}));
}

TEST_F(MemoEdit, WantTabsDecidesBetweenATabAndTheNextControl) {
    // A window of its own, since Tab needs a second control to go to. The layout and both controls
    // are its children and go with it at the end of the test.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* log = new TMemo(&window);
    auto* next = new QLineEdit(&window);
    layout->addWidget(log);
    layout->addWidget(next);
    window.show();
    window.activateWindow();
    // Keyboard focus can be checked only in an active window, so the test gives up here if the
    // desktop does not activate it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_FALSE(log->WantTabs());

    const struct {
        bool wantTabs;
        std::string line;
        bool logKeepsFocus;
    } cases[] = {{false, "ab", false}, {true, "a\tb", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wantTabs);
        log->clear();
        log->appendLine("ab");
        log->setWantTabs(c.wantTabs);
        // Needed for each case: after the first one the focus is in the line edit.
        log->setFocus();
        ASSERT_TRUE(log->hasFocus());
        log->setCaretPosition(1);
        QTest::keyClick(log, Qt::Key_Tab);
        EXPECT_EQ(log->store().line(0), c.line);
        EXPECT_EQ(log->hasFocus(), c.logKeepsFocus);
        EXPECT_EQ(next->hasFocus(), !c.logKeepsFocus);
    }
}

TEST_F(MemoEdit, CaretSelectionAndReplacementKeepToTheText) {
    load({"ab", "cdef"});  // 0-1 "ab", 2-3 CR LF, 4-7 "cdef"
    const auto length = [&] { return memo.selectionEnd() - memo.selectionStart(); };
    const auto selected = [&] {
        return memo.textRange(memo.selectionStart(), memo.selectionEnd());
    };
    // The selection is there to be dropped: setting the caret alone must leave an empty range at
    // 5.
    memo.setSelection(1, 6);
    memo.setCaretPosition(5);
    EXPECT_EQ(memo.selectionStart(), 5);
    EXPECT_EQ(length(), 0);
    EXPECT_EQ(memo.caretPosition(), 5);

    memo.setSelection(5, 7);
    EXPECT_EQ(memo.selectionStart(), 5);
    EXPECT_EQ(length(), 2);
    EXPECT_EQ(memo.caretPosition(), 7);
    EXPECT_EQ(selected(), "de");

    // Anchor 6 and caret 1 are reported as start 1 with length 5: "b", CR, LF, "cd".
    memo.setSelection(6, 1);
    EXPECT_EQ(memo.selectionStart(), 1);
    EXPECT_EQ(length(), 5);
    EXPECT_EQ(selected(), "b\r\ncd");

    // The text has 8 bytes, so 101 is cut back to 8 and 7 bytes are selected. Below, -3 is brought
    // up to 0 in the same way.
    memo.setSelection(1, 101);
    EXPECT_EQ(length(), memo.textLength() - 1);
    memo.setCaretPosition(-3);
    EXPECT_EQ(memo.selectionStart(), 0);

    memo.setSelection(1, 6);
    memo.replaceSelection("X\nY");
    EXPECT_EQ(lines(), (Lines{"aX", "Yef"}));
    // The new text starts at 1 and takes four bytes, as its LF is stored as CR LF, so the empty
    // selection is at 5.
    EXPECT_EQ(memo.selectionStart(), 5);
    EXPECT_EQ(length(), 0);
}

// Change() comes once per change of the text and never for anything else, with the
// store and the caret already where the change left them.
TEST_F(MemoEdit, ChangeIsCalledOncePerChangeOfTheText) {
    // The spy also sees the signals that load() causes, so each case compares the count before and
    // after its own action.
    const QSignalSpy signal(&memo, &TMemo::textChanged);
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = {}) {
        // The key and modifiers are captured by value: the returned function runs long after this
        // call's parameters are gone.
        return [=, this] { press(k, m); };
    };
    // The order of the cases matters, as they share one memo: switching the view on needs the
    // lines appended while it was off, and clearing what is empty needs the clear before it.
    const struct {
        const char* what;
        std::function<void()> act;
        int changes;
    } cases[] = {
        {"an appended line", [&] { memo.appendLine("new"); }, 1},
        {"a typed character", key(Qt::Key_Q), 1},
        {"a character typed over a selection",
         [&] {
             // Taking out three characters and putting in one is a single change for whoever
             // listens, not two.
             memo.setSelection(0, 3);
             press(Qt::Key_Q);
         },
         1},
        {"Enter", key(Qt::Key_Return), 1},
        {"Backspace", key(Qt::Key_Backspace), 1},
        {"Delete",
         [&] {
             memo.setCaretPosition(0);
             press(Qt::Key_Delete);
         },
         1},
        {"cut",
         [&] {
             memo.setSelection(0, 2);
             memo.cut();
         },
         1},
        {"paste",
         [&] {
             QGuiApplication::clipboard()->setText("pasted\nlines");
             memo.paste();
         },
         1},
        {"Backspace at the start",
         [&] {
             memo.setCaretPosition(0);
             press(Qt::Key_Backspace);
         },
         0},
        {"Delete at the end",
         [&] {
             press(Qt::Key_End, Qt::ControlModifier);
             press(Qt::Key_Delete);
         },
         0},
        {"cut with nothing selected", [&] { memo.cut(); }, 0},
        {"selecting, copying and moving",
         [&] {
             memo.selectAll();
             memo.copy();
             press(Qt::Key_Left);
             press(Qt::Key_Down, Qt::ShiftModifier);
         },
         0},
        {"lines appended to a view switched off",
         [&] {
             // Five lines go in unannounced while the view is off; the next case expects one
             // notification for them all when it is switched on.
             memo.setViewShown(false);
             for (int i = 0; i < 5; ++i) memo.appendLine("hidden");
         },
         0},
        {"switching it on again", [&] { memo.setViewShown(true); }, 1},
        {"clear", [&] { memo.clear(); }, 1},
        {"clearing what is empty", [&] { memo.clear(); }, 0},
    };
    load({"first line", "second line"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        memo.changes = 0;
        const qsizetype signalsBefore = signal.count();
        c.act();
        EXPECT_EQ(memo.changes, c.changes);
        EXPECT_EQ(signal.count() - signalsBefore, c.changes);
        // Where no change is expected, the noted length and caret are left from an earlier case
        // and say nothing about this one.
        if (c.changes > 0) {
            EXPECT_EQ(memo.lengthAtChange, memo.textLength());
            EXPECT_EQ(memo.caretAtChange, memo.caretPosition());
        }
        // Whatever the action left pending is finished here, before the next case sets the counter
        // to 0.
        settle();
    }
}

TEST_F(MemoEdit, ReadOnlyRefusesTheUserButNotTheProgram) {
    load({"fixed", "text"});
    memo.setReadOnly(true);
    memo.setCaretPosition(2);
    // This text serves two checks: it must not appear in the memo after Ctrl+V, and it must still
    // be on the clipboard after Ctrl+X, which in a read-only memo does not even copy.
    QGuiApplication::clipboard()->setText("pasted");
    for (Qt::Key k : {Qt::Key_Z, Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Delete}) press(k);
    press(Qt::Key_V, Qt::ControlModifier);
    memo.setSelection(0, 3);
    press(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(lines(), (Lines{"fixed", "text"}));
    EXPECT_EQ(memo.changes, 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "pasted");

    // The refused cut left 0 to 3 selected, so plain copying, which is allowed, gets "fix".
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "fix");
    memo.replaceSelection("F");
    EXPECT_EQ(lines(), (Lines{"Fed", "text"}));
    // The one change is the program's replacement of "fix" by "F"; the refused keys added none.
    EXPECT_EQ(memo.changes, 1);
}
