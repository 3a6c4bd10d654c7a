// TMemo on the offscreen platform: following the end, scrolling, selection, copy, painting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QPaintEvent>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <functional>
#include <string>
#include <vector>

#include "MemoProbes.h"
#include "colorlog/Memo.h"

using namespace std::string_literals;

namespace {

// Opens the protected helpers that subclasses build on.
class TProbeMemo : public TMemo {
public:
    using TMemo::createContextMenu;
};

// Tests work in a fixed rhythm: change the log, call settle(), then read the view. What a key or
// scroll bar call does to the scroll position is read at once, as both are handled before the call
// returns.
class MemoTest : public ShownMemo<TProbeMemo> {
protected:
    // Numbering starts again at 0 on each call, so two calls with one prefix repeat the same
    // texts. It doesn't settle, so the caller must do that before reading scroll positions that
    // depend on the new lines.
    void appendNumbered(int count, const std::string& prefix = "line ") {
        for (int i = 0; i < count; ++i) memo.appendLine(prefix + std::to_string(i));
    }

    // First visible line when the view stands at the end: 1000 lines in a view of 20 rows give
    // 980. The count becomes an int before the subtraction, so a log shorter than the view gives a
    // negative number, which max turns into 0.
    int bottomLine() const {
        return std::max(0, static_cast<int>(memo.store().lineCount()) - memo.visibleRowCount());
    }

    // Centre of the cell at `column` of the `row`-th visible row, nudged to its left half.
    QPoint cellPoint(int row, int column) const {
        // The row counts from the top of the view, not of the log, and the x holds for a view not
        // scrolled sideways. With cells of 8 by 16 pixels, row 1 and column 2 give (17, 24).
        return {column * memo.charWidth() + 1, row * memo.rowHeight() + memo.rowHeight() / 2};
    }

    // Needed before a test takes row n of the view for line n of the log, since a log longer than
    // the view is otherwise shown from its end.
    void scrollToTop() {
        QTest::keyClick(&memo, Qt::Key_Home, Qt::ControlModifier);
        settle();
    }

    // The picture the viewport shows now against the one a full repaint gives.
    std::string differenceFromFullRepaint() {
        // The picture must be taken before the repaint, which would wipe out the very errors
        // looked for. An empty result means the two are equal, so a missing picture gets a text of
        // its own and can't pass as a match.
        const QImage shown = onScreen(memo.viewport());
        if (shown.isNull()) return "nothing on screen";
        // repaint() paints before it returns, whereas update() would leave the work to the event
        // loop and the second picture would be the old one.
        memo.viewport()->repaint();
        return firstDifference(shown, onScreen(memo.viewport()));
    }
};

class TPaintCounter : public QObject {
public:
    // Counting starts here, so paints still pending at this point are counted too; tests settle
    // first. Qt drops the filter by itself when the counter is destroyed.
    explicit TPaintCounter(QWidget* watched) { watched->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The comparison adds 1 for a paint event and 0 for other events.
        paints += event->type() == QEvent::Paint;
        // False passes the event on, so the watched widget still paints and behaves as it would
        // without the counter.
        return false;
    }
};

// Positive deltas turn the wheel up. The unit is an eighth of a degree, so 120 is 15 degrees, one
// notch of a common mouse wheel.
void sendWheel(QWidget* target, int angleDelta) {
    const QPointF pos(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, angleDelta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers before it returns, so the event may live on the stack and callers can
    // read the new scroll position without settling.
    QApplication::sendEvent(target, &event);
}

}  // namespace

TEST_F(MemoTest, FollowsTheEndWhileAtTheBottom) {
    appendNumbered(1000);
    settle();
    EXPECT_TRUE(memo.followsEnd());
    EXPECT_EQ(memo.firstVisibleLine(), bottomLine());
    EXPECT_EQ(memo.verticalScrollBar()->value(), memo.verticalScrollBar()->maximum());

    appendNumbered(500);
    settle();
    EXPECT_TRUE(memo.followsEnd());
    // The expected value is written out from the 1500 lines appended, so it also catches a store
    // that lost lines, which bottomLine() would follow.
    EXPECT_EQ(memo.firstVisibleLine(), 1500 - memo.visibleRowCount());
}

TEST_F(MemoTest, ShortLogStaysAtTheTopAndFollows) {
    appendNumbered(3);
    settle();
    EXPECT_TRUE(memo.followsEnd());
    EXPECT_EQ(memo.firstVisibleLine(), 0);
}

TEST_F(MemoTest, ScrollingUpStopsFollowingAndReturningToTheBottomResumes) {
    appendNumbered(1000);
    settle();
    QTest::keyClick(&memo, Qt::Key_PageUp);
    const int held = memo.firstVisibleLine();
    EXPECT_FALSE(memo.followsEnd());
    EXPECT_EQ(held, bottomLine() - memo.visibleRowCount());

    appendNumbered(200);
    settle();
    EXPECT_FALSE(memo.followsEnd());
    EXPECT_EQ(memo.firstVisibleLine(), held);

    // The maximum is read afresh because the 200 lines have raised it. Reaching it through the
    // scroll bar alone, with no key or wheel, must be enough to resume following.
    memo.verticalScrollBar()->setValue(memo.verticalScrollBar()->maximum());
    EXPECT_TRUE(memo.followsEnd());
    appendNumbered(200);
    settle();
    EXPECT_EQ(memo.firstVisibleLine(), bottomLine());
}

TEST_F(MemoTest, WheelUpStopsFollowingAndWheelDownToTheEndResumes) {
    appendNumbered(1000);
    settle();
    sendWheel(memo.viewport(), 120);
    EXPECT_FALSE(memo.followsEnd());
    // How many lines a notch scrolls depends on the platform's settings, so just the direction is
    // checked. The equal notch down then brings the view back to the end.
    EXPECT_LT(memo.firstVisibleLine(), bottomLine());

    sendWheel(memo.viewport(), -120);
    EXPECT_TRUE(memo.followsEnd());
    appendNumbered(10);
    settle();
    EXPECT_EQ(memo.firstVisibleLine(), bottomLine());
}

TEST_F(MemoTest, ScrollBarRepaintsOnlyWhenItsSliderMoves) {
    appendNumbered(2000);
    settle();
    // The second pass gives work posted during the first one a turn, so the counter starts on a
    // scroll bar at rest.
    settle();
    const TPaintCounter resting(memo.verticalScrollBar());
    // Value and maximum rise together as the log goes from 2000 to 4000 lines, so the slider stays
    // at the end of its groove and none of the twenty batches may repaint it.
    for (int batch = 0; batch < 20; ++batch) {
        appendNumbered(100);
        settle();
    }
    EXPECT_EQ(resting.paints, 0);
    EXPECT_EQ(memo.verticalScrollBar()->value(), memo.verticalScrollBar()->maximum());

    // Held a quarter of the way down, the slider climbs as the log grows.
    memo.verticalScrollBar()->setValue(memo.verticalScrollBar()->maximum() / 4);
    // Lets the paint caused by setValue happen now, before the second counter exists.
    settle();
    const TPaintCounter moving(memo.verticalScrollBar());
    // The value stays near 1000 while the log doubles from 4000 to 8000 lines, so the slider goes
    // from about a quarter of its groove to about an eighth and has to be painted.
    appendNumbered(4000);
    settle();
    EXPECT_GT(moving.paints, 0);
}

// Read-only, the memo is a viewer: the keys move the view, not a caret.
TEST_F(MemoTest, KeysScrollAReadOnlyView) {
    memo.setReadOnly(true);
    // Lines of 300 characters give the view a horizontal range, without which the Left, Right,
    // Home and End cases would have nothing to move.
    appendNumbered(1000, std::string(300, 'x'));
    settle();
    const int rows = memo.visibleRowCount();
    const int lastLine = bottomLine();
    const int lastColumn = memo.horizontalScrollBar()->maximum();
    // The cases start at column 50 and go to 51, so the range has to reach beyond that or the bar
    // would clamp the values.
    ASSERT_GT(lastColumn, 60);

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int line;
        int column;
        bool follows;
    } cases[] = {
        {Qt::Key_Up, {}, 499, 50, false},
        {Qt::Key_Down, {}, 501, 50, false},
        {Qt::Key_PageUp, {}, 500 - rows, 50, false},
        {Qt::Key_PageDown, {}, 500 + rows, 50, false},
        {Qt::Key_Left, {}, 500, 49, false},
        {Qt::Key_Right, {}, 500, 51, false},
        {Qt::Key_Home, {}, 500, 0, false},
        {Qt::Key_End, {}, 500, lastColumn, false},
        {Qt::Key_Home, Qt::ControlModifier, 0, 0, false},
        {Qt::Key_End, Qt::ControlModifier, lastLine, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        memo.verticalScrollBar()->setValue(500);
        memo.horizontalScrollBar()->setValue(50);
        QTest::keyClick(&memo, c.key, c.modifiers);
        EXPECT_EQ(memo.firstVisibleLine(), c.line);
        EXPECT_EQ(memo.firstVisibleColumn(), c.column);
        EXPECT_EQ(memo.followsEnd(), c.follows);
    }
}

TEST_F(MemoTest, HorizontalRangeCoversTheWidestLineInColumns) {
    memo.appendLine("\t\t\t\t\t\t\t\t\t\t");  // 80 columns from 10 bytes
    memo.appendLine(std::string(40, 'a'));
    settle();
    // The line of 40 letters has more bytes but fewer columns, so a range measured in bytes would
    // come out at 40 instead of 80. One column is added past the text: with 50 visible columns the
    // maximum is 31.
    EXPECT_EQ(memo.horizontalScrollBar()->maximum(), 80 + 1 - memo.visibleColumnCount());
}

TEST_F(MemoTest, SelectAllAndCopyGiveTheText) {
    const std::vector<std::string> lines = {"alpha", "", "gamma\tdelta", "\xc3\xbcn\xc3\xaf"};
    for (const std::string& line : lines) memo.appendLine(line);
    settle();
    // Lines are joined by a single LF, the empty line keeps its place, and no newline follows the
    // last line.
    const std::string expected = "alpha\n\ngamma\tdelta\n\xc3\xbcn\xc3\xaf";

    QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(memo.selectionStart(), 0);
    // Positions count a line break as two characters, CR and LF, so the selection's end is larger
    // than the length of the copied text.
    EXPECT_EQ(memo.selectionEnd(), memo.store().textLength());
    EXPECT_EQ(memo.selectedText(), expected);

    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&memo, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(expected));

    // Ctrl+C has just put the same text there, so without the stale text a copy() that did nothing
    // would pass.
    QGuiApplication::clipboard()->setText("stale");
    memo.selectAll();
    memo.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(expected));
}

TEST_F(MemoTest, SelectedTextKeepsRawBytesWhileTheClipboardGetsDecodedText) {
    // The s suffix makes a string of the full literal; a plain literal would end at the NUL and
    // lose the z.
    memo.appendLine("ok\xff\0z"s);
    memo.appendLine("next");
    memo.selectAll();
    EXPECT_EQ(memo.selectedText(), "ok\xff\0z\nnext"s);
    memo.copy();
    // Decoding turns the invalid byte into the Unicode replacement character, while the NUL and
    // the text after it stay.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("ok\xff\0z\nnext"s));
}

TEST_F(MemoTest, SelectionCoveringALineBreakCopiesOneNewline) {
    memo.appendLine("ab");
    memo.appendLine("cd");
    // Positions: a and b are 0 and 1, CR is 2, LF is 3, c and d are 4 and 5. The end is exclusive,
    // and an end of 100 is cut to the end of the text.
    const struct {
        std::int64_t from;
        std::int64_t to;
        std::string text;
    } cases[] = {
        {0, 4, "ab\n"},  // through the whole CR LF
        {0, 3, "ab\n"},  // ends between CR and LF
        {3, 5, "\nc"},   // starts between CR and LF
        {1, 2, "b"},     // stops before the break
        {4, 6, "cd"},   {1, 100, "b\ncd"},
    };
    for (const auto& c : cases) {
        memo.setSelection(c.from, c.to);
        EXPECT_EQ(memo.selectedText(), c.text) << "[" << c.from << ", " << c.to << ")";
    }
}

TEST_F(MemoTest, MouseDragSelectsFromPressToRelease) {
    appendNumbered(5, "0123456789 ");
    settle();
    QWidget* view = memo.viewport();
    QTest::mousePress(view, Qt::LeftButton, {}, cellPoint(1, 2));
    QTest::mouseMove(view, cellPoint(2, 4));
    // A second move makes sure that the selection goes on to the latest point and doesn't stay at
    // the first one.
    QTest::mouseMove(view, cellPoint(3, 5));
    QTest::mouseRelease(view, Qt::LeftButton, {}, cellPoint(3, 5));

    const std::int64_t line1 = memo.store().lineIndex(1);
    const std::int64_t line3 = memo.store().lineIndex(3);
    // In numbers, the drag runs from 14 + 2 = 16 to 42 + 5 = 47, and the caret stays at the end
    // where the button was released.
    EXPECT_EQ(memo.selectionStart(), line1 + 2);
    EXPECT_EQ(memo.selectionEnd(), line3 + 5);
    EXPECT_EQ(memo.caretPosition(), line3 + 5);
    EXPECT_EQ(memo.selectedText(), "23456789 1\n0123456789 2\n01234");

    // Shift+click moves the caret but keeps the anchor where the drag began.
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, cellPoint(0, 8));
    // The anchor is still 16 and the caret is now 8, in front of it. The selection must come out
    // in text order, from 8 to 16.
    EXPECT_EQ(memo.selectedText(), "89 0\n01");

    // A plain click drops the selection.
    QTest::mouseClick(view, Qt::LeftButton, {}, cellPoint(2, 3));
    EXPECT_FALSE(memo.hasSelection());
    EXPECT_EQ(memo.caretPosition(), memo.store().lineIndex(2) + 3);
}

TEST_F(MemoTest, DraggingHoldsTheViewUntilRelease) {
    appendNumbered(1000);
    settle();
    const int before = memo.firstVisibleLine();
    // Pressing without moving is enough to hold the view, although it was following the end until
    // then.
    QTest::mousePress(memo.viewport(), Qt::LeftButton, {}, cellPoint(1, 1));
    appendNumbered(100);
    settle();
    EXPECT_EQ(memo.firstVisibleLine(), before);
    QTest::mouseRelease(memo.viewport(), Qt::LeftButton, {}, cellPoint(1, 1));
    settle();
    // Following was suspended, not lost: with the button up, the view goes to the end of the 1100
    // lines by itself.
    EXPECT_EQ(memo.firstVisibleLine(), bottomLine());
}

TEST_F(MemoTest, CharFromPosInvertsPosFromCharAcrossTabsAndMultiByteCharacters) {
    // Bytes: a is 0, the tab 1, b 2, the euro sign 3 to 5, the invalid byte 6, the second tab 7
    // and z 8. The invalid byte takes one column of its own.
    memo.appendLine("a\tb\xe2\x82\xac\xff\tz");
    memo.appendLine("second");
    settle();
    scrollToTop();
    const std::int64_t length = memo.store().textLength();
    // The length itself is included, which checks the position after the last character too.
    for (std::int64_t ch = 0; ch <= length; ++ch) {
        const std::size_t line = memo.store().lineFromChar(ch);
        const std::int64_t offset = ch - memo.store().lineIndex(line);
        // An offset equal to the line length is the CR, which stands for the line's end and has a
        // place in the view. The LF one further has none, so no point can lead back to it.
        if (offset > static_cast<std::int64_t>(memo.store().lineLength(line))) continue;  // LF
        if (line == 0 && (offset == 4 || offset == 5)) continue;  // inside the euro sign
        // One pixel to the right and half a row down puts the point inside the character's cell
        // instead of on its edge.
        const QPoint cell = memo.posFromChar(ch) + QPoint(1, memo.rowHeight() / 2);
        EXPECT_EQ(memo.charFromPos(cell).index, ch) << "char " << ch;
    }
    // Tab at byte 1 fills columns 1..7; the second tab starts at column 11.
    EXPECT_EQ(memo.posFromChar(2).x(), 8 * memo.charWidth());
    EXPECT_EQ(memo.posFromChar(7).x(), 11 * memo.charWidth());
    EXPECT_EQ(memo.posFromChar(8).x(), 16 * memo.charWidth());
    EXPECT_EQ(memo.posFromChar(memo.store().lineIndex(1)).y(), memo.rowHeight());
    // Beyond the text, positions clamp to the nearest line and its end.
    EXPECT_EQ(memo.charFromPos({10000, memo.rowHeight() / 2}).index,
              static_cast<std::int64_t>(memo.store().lineLength(0)));
    EXPECT_EQ(memo.charFromPos({1, 10000}).index, memo.store().lineIndex(1));
    EXPECT_EQ(memo.charFromPos({-50, -50}).index, 0);
}

TEST_F(MemoTest, ContextMenuHasTheClipboardActionsThenTheExtraActions) {
    QMenu extra;
    extra.addAction("Run now");
    extra.addAction("Exit");
    memo.appendLine("text");
    auto texts = [](const QList<QAction*>& actions) {
        QStringList out;
        for (QAction* a : actions) out << (a->isSeparator() ? "|" : a->text());
        return out;
    };
    auto enabled = [](const QList<QAction*>& actions) {
        QStringList out;
        for (QAction* a : actions)
            if (!a->isSeparator() && a->isEnabled()) out << a->text();
        return out;
    };

    // Nothing is selected yet, so Cut and Copy are there but disabled.
    auto plain = memo.createContextMenu();
    EXPECT_EQ(texts(plain->actions()), (QStringList{"Cut", "Copy", "Paste", "Select All"}));
    EXPECT_EQ(enabled(plain->actions()), (QStringList{"Paste", "Select All"}));

    memo.setExtraMenu(&extra);
    memo.selectAll();
    // A new menu is built after the selection is made, and its actions are compared with that
    // state. It is kept in a variable because the QAction pointers in the list are used again
    // further down.
    auto menu = memo.createContextMenu();
    const QList<QAction*> actions = menu->actions();
    EXPECT_EQ(texts(actions),
              (QStringList{"Cut", "Copy", "Paste", "Select All", "|", "Run now", "Exit"}));
    EXPECT_EQ(enabled(actions),
              (QStringList{"Cut", "Copy", "Paste", "Select All", "Run now", "Exit"}));
    // Read-only takes away Cut and Paste, which change the text, and leaves Copy and the extra
    // actions enabled.
    memo.setReadOnly(true);
    EXPECT_EQ(enabled(memo.createContextMenu()->actions()),
              (QStringList{"Copy", "Select All", "Run now", "Exit"}));

    QGuiApplication::clipboard()->clear();
    // Index 1 is Copy, as the list compared above shows. The cleared clipboard proves that the
    // action itself did the copying.
    actions[1]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "text");
}

TEST_F(MemoTest, PaintsAwkwardLinesWithoutCrashingAndDrawsSomething) {
    // One line of 10 MiB, with tabs and invalid bytes strewn through it so that columns and byte
    // offsets drift apart.
    std::string big(10 * 1024 * 1024, 'x');
    for (std::size_t k = 0; k < big.size(); k += 97) big[k] = '\t';
    for (std::size_t k = 50; k < big.size(); k += 1013) big[k] = '\xff';
    memo.appendLine("invalid \xff\xfe\xc3 bytes and NUL \0 and LF \n inside"s);
    memo.appendLine(big);
    memo.appendLine("\xe2\x82\xac \xf0\x9f\x98\x80 \t tab");
    settle();
    scrollToTop();

    const QColor base = memo.palette().color(QPalette::Base);
    // Counts the pixels in the top three rows, one for each line, that differ from the plain
    // background. The height check keeps pixel() inside a small image.
    const auto inkedPixels = [&](const QImage& image) {
        int inked = 0;
        for (int y = 0; y < memo.rowHeight() * 3 && y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) inked += image.pixel(x, y) != base.rgb();
        return inked;
    };
    for (int column : {0, 5000000, memo.horizontalScrollBar()->maximum()}) {
        SCOPED_TRACE(column);
        memo.horizontalScrollBar()->setValue(column);
        const QImage image = memo.viewport()->grab().toImage();
        ASSERT_FALSE(image.isNull());
        // At the far right the test asks just for a picture; at the other two positions something
        // must be drawn.
        if (column != memo.horizontalScrollBar()->maximum()) {
            EXPECT_GT(inkedPixels(image), 0);
        }
    }

    memo.horizontalScrollBar()->setValue(4000000);
    // Runs from byte 5 of the first line to just after the three bytes of the euro sign in the
    // last, so the big line is selected from end to end.
    memo.setSelection(5, memo.store().lineIndex(2) + 3);
    const QImage selected = memo.viewport()->grab().toImage();
    const QColor highlight = memo.palette().color(QPalette::Highlight);
    // Looks at row 1, the big line, one pixel into the corner of a cell, where the highlight is
    // expected rather than a glyph.
    EXPECT_EQ(selected.pixel(memo.charWidth() * 3 + 1, memo.rowHeight() + 1), highlight.rgb());
}

// A script run appends a line per turn of the event loop while the user scrolls,
// selects and resizes: the picture built from moved pixels and repainted strips
// must be the one a full repaint draws.
TEST_F(MemoTest, PictureBuiltTickByTickEqualsAFullRepaint) {
    // Runs on through all the steps, so the cycle of six line kinds continues from one step to the
    // next and rows keep changing as they scroll.
    int n = 0;
    // Empty, tabbed, wide-glyph and wider-than-the-view lines make the blank right
    // of the text, which a scroll leaves where it is, vary from row to row; rows of
    // short lines only put a selected line break and the caret at its edge.
    const auto nextLine = [&n](bool shortLines) {
        const int i = n++;
        // Three bytes whatever the number, so a caret 3 bytes into such a line is at its end and
        // one at 2 is inside it.
        if (shortLines) return "ab" + std::to_string(i % 10);
        switch (i % 6) {
            case 0:
                return "line " + std::to_string(i);
            case 1:
                return std::string();
            case 2:
                return "\t" + std::to_string(i) + "\tafter a tab";
            case 3:
                return std::string(20 + i % 50, 'w') + " wide";
            case 4:
                return "\xe6\xbc\xa2\xe5\xad\x97 \xf0\x9f\x98\x80 " + std::to_string(i);
            default:
                return std::string(40 + i % 3, 'g') + "|";
        }
    };
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        // The key and modifiers are copied because the returned function is called after press()
        // has ended, when references to its parameters would be dead.
        return [&, key, modifiers] { QTest::keyClick(&memo, key, modifiers); };
    };
    // From five lines above the last to `caretInLast` bytes into the last line.
    const auto selectTheLastRows = [&](std::int64_t caretInLast) {
        const TTextStore& text = memo.store();
        // Needs six lines or more, since a smaller unsigned count would wrap. The earlier steps
        // have put in well over a hundred.
        memo.setSelection(text.lineIndex(text.lineCount() - 6) + 1,
                          text.lineIndex(text.lineCount() - 1) + caretInLast);
    };
    // The steps build on each other: scroll position, focus, selection and size carry over, so
    // their order is part of the test. The first four leave 8 + 30 + 15 + 80 = 133 lines.
    const struct {
        const char* step;
        std::function<void()> act;
        int ticks;
        int linesPerTick = 1;
        bool shortLines = false;
    } steps[] = {
        {"filling a short log", [] {}, 8},
        {"past the bottom of the view", [] {}, 30},
        {"several lines a turn", [] {}, 5, 3},
        {"more lines in a turn than rows", [] {}, 2, 40},
        {"scrolled up three rows",
         [&] {
             for (int k = 0; k < 3; ++k)
                 memo.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
         },
         6},
        {"wheel up", [&] { sendWheel(memo.viewport(), 120); }, 3},
        {"back at the end", press(Qt::Key_End, Qt::ControlModifier), 6},
        {"with the caret",
         [&] {
             memo.activateWindow();
             memo.setFocus();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&memo));
             ASSERT_TRUE(memo.hasFocus());
         },
         6},
        {"short lines", [] {}, 40, 1, true},
        {"short rows selected, caret at a line end", [&] { selectTheLastRows(3); }, 8, 1, true},
        {"varied rows selected", [&] { selectTheLastRows(2); }, 8},
        {"scrolled right", [&] { memo.horizontalScrollBar()->setValue(5); }, 6},
        {"back to the left", press(Qt::Key_Home), 3},
        {"cleared and refilled in one turn",
         [&] {
             // The count is taken before clear() empties the store. Five lines more than before
             // within one turn look like a small append by count alone, yet each row shown is new
             // and none of the old pixels may be kept.
             const std::size_t lines = memo.store().lineCount();
             memo.clear();
             for (std::size_t k = 0; k < lines + 5; ++k) memo.appendLine(nextLine(false));
         },
         3},
        {"resized", [&] { memo.resize(330, 250); }, 10},
        {"page up, page down",
         [&] {
             // Both keys come before the view has a chance to paint, so moves in opposite
             // directions have to add up correctly.
             press(Qt::Key_PageUp)();
             press(Qt::Key_PageDown)();
         },
         4},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.act();
        settle();
        // Checks the action on its own, before lines are added. Each comparison ends in a full
        // repaint, so the next one starts from a correct picture and a failure belongs to that
        // very step or tick.
        EXPECT_EQ(differenceFromFullRepaint(), "");
        for (int tick = 0; tick < s.ticks; ++tick) {
            for (int k = 0; k < s.linesPerTick; ++k) memo.appendLine(nextLine(s.shortLines));
            settle();
            ASSERT_EQ(differenceFromFullRepaint(), "") << "after tick " << tick;
        }
    }
    // The comparison saw text, not two blank pictures.
    const QImage shown = onScreen(memo.viewport());
    // Size and format are copied from the real picture, so the difference demanded here must come
    // from the pixels.
    QImage filled(shown.size(), shown.format());
    filled.fill(memo.palette().color(QPalette::Base));
    EXPECT_NE(firstDifference(shown, filled), "");
}

// Following the end, the rows already shown are moved, not painted again: a line
// costs the painting of its own row and of the strip below the last full row, and
// it is on screen after one turn of the event loop.
TEST_F(MemoTest, AppendedLinePaintsOnlyItsRow) {
    const struct {
        const char* log;
        int lines;
    } cases[] = {{"shorter than the view", 3}, {"longer than the view", 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        memo.clear();
        appendNumbered(c.lines);
        settle();
        settle();
        // Three lines fill rows 0 to 2, so the new one goes to row 3. With 1000 lines the view
        // scrolls and the new line takes the last full row.
        const int row = std::min(c.lines, memo.visibleRowCount() - 1);
        const QRect newRow(0, row * memo.rowHeight(), memo.viewport()->width(), memo.rowHeight());
        // Reaches from the new row to the bottom edge, so it includes a partly visible row
        // underneath.
        const QRect belowNewRow(0, newRow.y(), newRow.width(),
                                memo.viewport()->height() - newRow.y());
        const int lastLine = c.lines;

        TPaintRegions regions(memo.viewport());
        memo.appendLine("the new line");
        QCoreApplication::processEvents();
        // contains() with a rectangle is true on any overlap: the new row must have been touched.
        // The subtraction below sets the outer limit.
        EXPECT_TRUE(regions.painted.contains(newRow));
        EXPECT_EQ(regions.painted - belowNewRow, QRegion()) << "painted beyond the new row";
        EXPECT_EQ(memo.posFromChar(memo.store().lineIndex(lastLine)).y(), newRow.y());
        EXPECT_EQ(differenceFromFullRepaint(), "");
    }
}

TEST_F(MemoTest, AppendWhileScrolledUpPaintsNoRow) {
    appendNumbered(1000);
    settle();
    QTest::keyClick(&memo, Qt::Key_PageUp);
    settle();
    const int held = memo.firstVisibleLine();
    const int maximum = memo.verticalScrollBar()->maximum();

    const TPaintCounter viewPaints(memo.viewport());
    for (int tick = 0; tick < 50; ++tick) {
        memo.appendLine("unseen " + std::to_string(tick));
        settle();
    }
    // Must come before the picture is compared, because that comparison repaints the viewport and
    // would raise the count.
    EXPECT_EQ(viewPaints.paints, 0);
    EXPECT_EQ(memo.firstVisibleLine(), held);
    // The range still grows by one for each unseen line, so the user can scroll to them although
    // no row was painted.
    EXPECT_EQ(memo.verticalScrollBar()->maximum(), maximum + 50);
    EXPECT_EQ(differenceFromFullRepaint(), "");
}

// Console mode keeps a log nobody sees: its lines must cost no view work until the
// view is switched on, which then catches up at once.
TEST_F(MemoTest, ViewSwitchedOffOnlyStoresUntilSwitchedOn) {
    appendNumbered(20);
    settle();
    memo.setViewShown(false);
    EXPECT_FALSE(memo.viewShown());
    const TPaintCounter viewPaints(memo.viewport());
    const QSignalSpy ranges(memo.verticalScrollBar(), &QScrollBar::rangeChanged);
    for (int i = 0; i < 10000; ++i) {
        // Every thousandth line is 300 wide, which makes the hidden lines change the horizontal
        // range as well.
        memo.appendLine(i % 1000 == 999 ? std::string(300, 'x') : "hidden " + std::to_string(i));
        // Gives the hidden view a hundred turns of the event loop in which wrongly scheduled work
        // would show up in the counters.
        if (i % 100 == 99) settle();
    }
    settle();
    EXPECT_EQ(viewPaints.paints, 0);
    EXPECT_EQ(ranges.count(), 0);
    EXPECT_EQ(memo.store().lineCount(), 10020u);

    memo.setViewShown(true);
    settle();
    EXPECT_EQ(memo.verticalScrollBar()->maximum(), 10020 - memo.visibleRowCount());
    // The widest line came while the view was off, so its width must have been taken into account
    // by the time the view is back.
    EXPECT_EQ(memo.horizontalScrollBar()->maximum(), 300 + 1 - memo.visibleColumnCount());
    EXPECT_TRUE(memo.followsEnd());
    EXPECT_EQ(memo.firstVisibleLine(), bottomLine());
    const int lastRowY = memo.posFromChar(memo.store().lineIndex(10019)).y();
    // The last line's whole row must lie within the viewport, not just start there.
    EXPECT_GE(lastRowY, 0);
    EXPECT_LE(lastRowY + memo.rowHeight(), memo.viewport()->height());
    EXPECT_GT(viewPaints.paints, 0);
    EXPECT_EQ(differenceFromFullRepaint(), "");
}

// The caret blinks only in a view someone sees and types into: a blink
// timer in a view switched off (console mode's log) or out of focus would
// wake the program twice a second for nothing.
TEST_F(MemoTest, TheCaretBlinksOnlyInAShownFocusedView) {
    // A flash time of 0 means no blinking in Qt, so a real one has to be set before focus arrives.
    // 1000 ms is a full cycle, on and off.
    QGuiApplication::styleHints()->setCursorFlashTime(1000);
    // Found by its object name, so renaming the timer in the memo breaks this test.
    auto* blink = memo.findChild<QTimer*>("caretBlink");
    ASSERT_NE(blink, nullptr);
    memo.setReadOnly(false);
    memo.activateWindow();
    memo.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&memo));
    memo.clearFocus();
    memo.setFocus();  // gained afresh, with a blink to start
    ASSERT_TRUE(memo.hasFocus());
    EXPECT_TRUE(blink->isActive()) << "shown and focused";

    // Each step starts from the state the last one left: the caret move and the new focus happen
    // while the view is still off and must not start the timer. Switching the view on must start
    // it without a new focus event.
    struct Step {
        const char* what;
        std::function<void()> act;
        bool blinks;
    } steps[] = {
        {"view switched off", [&] { memo.setViewShown(false); }, false},
        {"caret moved in it", [&] { memo.setCaretPosition(0); }, false},
        {"focus given again",
         [&] {
             memo.clearFocus();
             memo.setFocus();
         },
         false},
        {"view switched on", [&] { memo.setViewShown(true); }, true},
        {"focus gone", [&] { memo.clearFocus(); }, false},
    };
    for (const Step& s : steps) {
        s.act();
        settle();
        EXPECT_EQ(blink->isActive(), s.blinks) << s.what;
    }
    // Style hints belong to the whole application, so the blinking set above would otherwise carry
    // over into later tests.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}
