// TMemo pictures: drawTextAt against the memo's own rows, colouring subclasses, the caret, edit
// repaints.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "MemoProbes.h"
#include "colorlog/Memo.h"

namespace {

// A memo painted over as a colouring subclass paints it: after the base, on the
// viewport, inside the event's rectangle.
class TColouringMemo : public TMemo {
public:
    using TMemo::drawTextAt;
    using TMemo::updateRows;
    std::function<void(QPainter&)> colour;

    // Each visible line's text from its `skip`-th byte on.
    void drawVisibleLines(QPainter& painter, const std::function<std::size_t(std::size_t)>& skip,
                          const QColor& text, const QColor& background, bool underline) const {
        const std::int64_t last =
            std::min<std::int64_t>(lineCount(), firstVisibleLine() + visibleRowCount() + 1);
        for (std::int64_t line = firstVisibleLine(); line < last; ++line) {
            const std::string_view bytes = store().line(static_cast<std::size_t>(line));
            const std::size_t from = std::min(skip(static_cast<std::size_t>(line)), bytes.size());
            drawTextAt(painter, posFromChar(lineIndex(line) + static_cast<std::int64_t>(from)),
                       bytes.substr(from), text, background, underline);
        }
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        TMemo::paintEvent(event);
        if (!colour) return;
        QPainter painter(viewport());
        painter.setClipRect(event->rect());
        colour(painter);
    }
};

class MemoPaint : public ShownMemo<TColouringMemo> {
protected:
    void focus() {
        memo.activateWindow();
        memo.setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&memo));
        ASSERT_TRUE(memo.hasFocus());
    }

    std::string differenceFromFullRepaint() {
        const QImage shown = onScreen(memo.viewport());
        if (shown.isNull()) return "nothing on screen";
        memo.viewport()->repaint();
        return firstDifference(shown, onScreen(memo.viewport()));
    }

    QRect rowOf(std::int64_t ch) const {
        return {0, memo.posFromChar(ch).y(), memo.viewport()->width(), memo.rowHeight()};
    }

    QColor text() const { return memo.palette().color(QPalette::Text); }
    QColor base() const { return memo.palette().color(QPalette::Base); }
};

const std::vector<std::string> kAwkwardRows = {
    "plain ascii text 0123456789",    "a\tb\tc\t\td",
    "bad \xff\xfe bytes \xc3",        "ctrl \x01\x1b\x7f chars",
    "\xc3\xa9t\xc3\xa9 \xe2\x82\xac", "\xe6\xbc\xa2\xe5\xad\x97 wide",
};

}  // namespace

// Drawn with the memo's own colours, a row is the memo's own row, pixel for pixel;
// from a char inside a row as well, the tabs stopping where the memo stops them.
TEST_F(MemoPaint, DrawTextAtGivesTheMemosOwnRowsPixelForPixel) {
    for (const std::string& row : kAwkwardRows) memo.appendLine(row);
    settle();
    memo.viewport()->repaint();
    const QImage plain = onScreen(memo.viewport());

    const struct {
        const char* what;
        std::function<std::size_t(std::size_t)> skip;
    } cases[] = {
        {"whole rows", [](std::size_t) { return 0; }},
        // A cell's fill covers what the glyph left of it spilled, so the cut is made
        // where nothing spills: after the wide glyphs.
        {"from a char inside", [](std::size_t line) { return line == 5 ? 7 : 3; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        memo.colour = [&](QPainter& painter) {
            memo.drawVisibleLines(painter, c.skip, text(), base(), false);
        };
        memo.viewport()->repaint();
        EXPECT_EQ(firstDifference(plain, onScreen(memo.viewport())), "");
    }
}

TEST_F(MemoPaint, DrawTextAtFillsEveryCellAndUnderlinesOnRequest) {
    memo.appendLine("a\tb");  // columns 0, 1 to 7 (the tab), 8
    memo.appendLine("next");
    settle();
    const QColor ink(200, 0, 0);
    const QColor paper(250, 240, 100);
    const int cell = memo.charWidth();
    const int tabMiddle = 4 * cell + cell / 2;
    for (bool underline : {false, true}) {
        SCOPED_TRACE(underline);
        memo.colour = [&](QPainter& painter) {
            memo.drawTextAt(painter, memo.posFromChar(0), "a\tb", ink, paper, underline);
        };
        memo.viewport()->repaint();
        const QImage shot = onScreen(memo.viewport());
        int inkInTab = 0;
        for (int y = 0; y < memo.rowHeight(); ++y) {
            EXPECT_NE(shot.pixel(tabMiddle, y), base().rgb()) << y;
            inkInTab += shot.pixel(tabMiddle, y) == ink.rgb();
        }
        // Only an underline inks the blank cells of a tab.
        EXPECT_EQ(inkInTab > 0, underline);
        EXPECT_EQ(shot.pixel(tabMiddle, 1), paper.rgb());
        EXPECT_EQ(shot.pixel(9 * cell + 1, 1), base().rgb()) << "filled past the last cell";
        EXPECT_EQ(shot.pixel(tabMiddle, memo.rowHeight() + 1), base().rgb()) << "left its row";
    }
}

// Colours painted by a subclass are part of the picture the memo scrolls: line by
// line, the screen must stay what a full repaint paints, even where a careless
// subclass paints right of the text.
TEST_F(MemoPaint, ColouredRowsScrollWithTheText) {
    const QColor red(220, 0, 0);
    const QColor wash(255, 230, 230);
    memo.colour = [&](QPainter& painter) {
        const std::int64_t last = std::min<std::int64_t>(
            memo.lineCount(), memo.firstVisibleLine() + memo.visibleRowCount() + 1);
        for (std::int64_t line = memo.firstVisibleLine(); line < last; ++line) {
            const std::string_view bytes = memo.store().line(static_cast<std::size_t>(line));
            const QPoint at = memo.posFromChar(memo.lineIndex(line));
            if (bytes.find("warn") != std::string_view::npos)
                painter.fillRect(QRect(0, at.y(), memo.viewport()->width(), memo.rowHeight()),
                                 wash);
            if (bytes.find("err") != std::string_view::npos)
                memo.drawTextAt(painter, at, bytes, red, base(), true);
        }
    };
    for (int tick = 0; tick < 60; ++tick) {
        const std::string kind = tick % 3 == 0 ? "err" : tick % 3 == 1 ? "warn" : "ok";
        memo.appendLine(kind + " line " + std::to_string(tick));
        settle();
        ASSERT_EQ(differenceFromFullRepaint(), "") << "after tick " << tick;
    }
    const QImage shot = onScreen(memo.viewport());
    int redPixels = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) redPixels += shot.pixel(x, y) == red.rgb();
    EXPECT_GT(redPixels, 0);
}

// Away from the end of the log, which a new line would scroll, an edit leaves
// every row above its line alone.
TEST_F(MemoPaint, TypingACharacterRepaintsOnlyTheCaretsLine) {
    for (int i = 0; i < 50; ++i) memo.appendLine("line " + std::to_string(i));
    settle();
    focus();
    memo.verticalScrollBar()->setValue(20);
    const std::int64_t caret = memo.lineIndex(30) + 2;
    memo.setCaretPosition(caret);
    settle();
    const QRect row = rowOf(caret);
    ASSERT_TRUE(memo.viewport()->rect().contains(row));

    TPaintRegions typing(memo.viewport());
    QTest::keyClick(&memo, Qt::Key_X);
    QCoreApplication::processEvents();
    EXPECT_FALSE(typing.painted.isEmpty());
    EXPECT_EQ(typing.painted - row, QRegion()) << "painted beyond the caret's row";
    EXPECT_EQ(differenceFromFullRepaint(), "");

    TPaintRegions enter(memo.viewport());
    QTest::keyClick(&memo, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(enter.painted.contains(row));
    EXPECT_EQ(enter.painted & QRect(0, 0, row.width(), row.top()), QRegion());
    EXPECT_EQ(memo.firstVisibleLine(), 20);
    EXPECT_EQ(differenceFromFullRepaint(), "");
}

// Moving the caret and the selection repaints only the rows they change: each
// move must still leave the picture a full repaint draws.
TEST_F(MemoPaint, CaretAndSelectionMovesLeaveNoStalePixels) {
    for (int i = 0; i < 60; ++i)
        memo.appendLine(i % 4 == 1 ? "" : "row " + std::to_string(i) + "\tand more text");
    settle();
    focus();
    memo.verticalScrollBar()->setValue(10);
    memo.setCaretPosition(memo.lineIndex(15) + 3);
    settle();
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } steps[] = {
        {Qt::Key_Down, {}},
        {Qt::Key_Down, {}},
        {Qt::Key_Right, {}},
        {Qt::Key_Up, {}},
        {Qt::Key_Down, shift},
        {Qt::Key_Down, shift},
        {Qt::Key_Right, shift},
        {Qt::Key_Up, shift},
        {Qt::Key_Up, shift},
        {Qt::Key_Up, shift},
        {Qt::Key_End, shift},
        {Qt::Key_Left, {}},
        {Qt::Key_PageDown, shift},
        {Qt::Key_Home, {}},
        {Qt::Key_Right, ctrl | shift},
        {Qt::Key_Backspace, {}},
        {Qt::Key_Return, {}},
        {Qt::Key_End, ctrl},
        {Qt::Key_Home, ctrl | shift},
        {Qt::Key_Delete, {}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(QKeySequence(s.key | s.modifiers).toString().toStdString());
        QTest::keyClick(&memo, s.key, s.modifiers);
        settle();
        ASSERT_EQ(differenceFromFullRepaint(), "");
    }
    const QPoint click = memo.posFromChar(memo.lineIndex(memo.firstVisibleLine() + 3) + 2);
    QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, click + QPoint(1, 2));
    settle();
    EXPECT_EQ(differenceFromFullRepaint(), "");
}

TEST_F(MemoPaint, UpdateRowsRepaintsExactlyThoseRowsOnScreen) {
    for (int i = 0; i < 100; ++i) memo.appendLine("line " + std::to_string(i));
    settle();
    const std::int64_t top = memo.firstVisibleLine();
    TPaintRegions regions(memo.viewport());
    memo.updateRows(top + 2, top + 4);
    memo.updateRows(top - 10, top - 1);     // above the view
    memo.updateRows(top + 500, top + 600);  // below it
    QCoreApplication::processEvents();
    const int h = memo.rowHeight();
    EXPECT_EQ(regions.painted, QRegion(0, 2 * h, memo.viewport()->width(), 3 * h));
}

// The caret is drawn over everything a subclass paints, only while the memo has the
// focus, and hidden as many times as hideCaret() was called.
TEST_F(MemoPaint, CaretShowsWithFocusAndCountsItsHides) {
    memo.appendLine("ab  cd");
    memo.colour = [&](QPainter& painter) {
        memo.drawTextAt(painter, memo.posFromChar(0), "ab  cd", text(), QColor(255, 255, 0), false);
    };
    settle();
    memo.setCaretPosition(3);  // between the two blanks: no glyph shares its pixels
    const auto caretShown = [&] {
        settle();
        const QPoint at = memo.posFromChar(3);
        return onScreen(memo.viewport()).pixel(at.x(), at.y() + memo.rowHeight() / 2) ==
               text().rgb();
    };
    memo.clearFocus();
    EXPECT_FALSE(caretShown()) << "no focus, no caret";
    focus();
    EXPECT_TRUE(caretShown());

    const struct {
        void (TMemo::*call)();
        bool shown;
    } steps[] = {
        {&TMemo::hideCaret, false}, {&TMemo::hideCaret, false}, {&TMemo::showCaret, false},
        {&TMemo::showCaret, true},  {&TMemo::showCaret, true},  {&TMemo::hideCaret, false},
        {&TMemo::showCaret, true},
    };
    for (const auto& s : steps) {
        (memo.*s.call)();
        EXPECT_EQ(caretShown(), s.shown);
    }
    memo.setReadOnly(true);
    EXPECT_FALSE(caretShown()) << "read-only has no caret";
    memo.setReadOnly(false);
    EXPECT_TRUE(caretShown());
    memo.clearFocus();
    EXPECT_FALSE(caretShown());
}

// An edit far above the view renumbers every later line: the indexes and the
// picture of the lines shown must be those of the text as it now is.
TEST_F(MemoPaint, EditingInTheMiddleOfAMillionLinesKeepsLaterLinesAndPixelsRight) {
    constexpr int kLines = 1000000;
    const auto lineText = [](int i) { return "line " + std::to_string(i); };
    for (int i = 0; i < kLines; ++i) memo.appendLine(lineText(i));
    settle();
    const int rows = memo.visibleRowCount();
    std::vector<int> samples;
    for (int i = 500001; i < kLines; i += 49999) samples.push_back(i);
    std::vector<std::int64_t> before;
    for (int i : samples) before.push_back(memo.lineIndex(i));

    // What the memo must show with `first` at the top: a fresh memo of those lines.
    const auto expectShows = [&](int first, const std::function<std::string(int)>& line) {
        TMemo fresh;
        fresh.hideCaret();
        fresh.resize(memo.size());
        for (int i = first; i < first + rows + 1; ++i) fresh.appendLine(line(i));
        fresh.show();
        settle();
        fresh.verticalScrollBar()->setValue(0);
        memo.verticalScrollBar()->setValue(first);
        settle();
        memo.hideCaret();
        settle();
        EXPECT_EQ(firstDifference(onScreen(fresh.viewport()), onScreen(memo.viewport())), "");
        memo.showCaret();
    };

    memo.setCaretPosition(memo.lineIndex(500000) + 4);
    QTest::keyClicks(&memo, "X");
    QTest::keyClick(&memo, Qt::Key_Return);
    ASSERT_EQ(memo.lineCount(), kLines + 1);
    EXPECT_EQ(memo.store().line(500000), "lineX");
    EXPECT_EQ(memo.store().line(500001), " 500000");
    for (std::size_t k = 0; k < samples.size(); ++k) {
        EXPECT_EQ(memo.lineIndex(samples[k] + 1), before[k] + 3) << samples[k];
        EXPECT_EQ(memo.store().line(static_cast<std::size_t>(samples[k] + 1)),
                  lineText(samples[k]));
    }
    expectShows(700000, [&](int i) { return lineText(i - 1); });
    expectShows(499998, [&](int i) {
        return i < 500000    ? lineText(i)
               : i == 500000 ? "lineX"
               : i == 500001 ? " 500000"
                             : lineText(i - 1);
    });

    // Backspace twice takes the line break, then the X, and the text is as it was.
    memo.setCaretPosition(memo.lineIndex(500001));
    QTest::keyClick(&memo, Qt::Key_Backspace);
    QTest::keyClick(&memo, Qt::Key_Backspace);
    ASSERT_EQ(memo.lineCount(), kLines);
    for (std::size_t k = 0; k < samples.size(); ++k)
        EXPECT_EQ(memo.lineIndex(samples[k]), before[k]) << samples[k];
    expectShows(800000, lineText);
    EXPECT_EQ(differenceFromFullRepaint(), "");
}
