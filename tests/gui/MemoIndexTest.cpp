// TMemo's char-index questions: lines, lengths, and positions on screen far from the origin.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QStyleHints>

#include <string>

#include "MemoProbes.h"
#include "colorlog/Memo.h"

namespace {

// Checks how a memo converts between char indexes, lines and viewport pixels, with the whole text
// counted as one run of bytes in which a line break takes two indexes. The tests fill the
// fixture's memo through appendLine, then compare each answer with a value worked out by hand. The
// last one also goes round trip, from index to pixel and back, under two scroll positions.
class MemoIndex : public ShownMemo<TMemo> {
protected:
};

}  // namespace

// "ab" 0-1, CR LF 2-3, "" 4, CR LF 4-5, "cde" 6-8.
TEST_F(MemoIndex, LineQuestionsAnswerAsTheEditControlDid) {
    for (const char* line : {"ab", "", "cde"}) memo.appendLine(line);
    EXPECT_EQ(memo.lineCount(), 3);
    // 2 + 2 + 0 + 2 + 3: no break is counted after the last line.
    EXPECT_EQ(memo.textLength(), 9);
    // The end is exclusive, so this takes indexes 1 to 6.
    EXPECT_EQ(memo.textRange(1, 7), "b\r\n\r\nc");

    // A line equal to the count already gives -1, and -2 does not share the special meaning of -1.
    const struct {
        std::int64_t line;
        std::int64_t index;
    } indexes[] = {{0, 0}, {1, 4}, {2, 6}, {3, -1}, {100, -1}, {-2, -1}};
    for (const auto& c : indexes) EXPECT_EQ(memo.lineIndex(c.line), c.index) << c.line;

    const struct {
        std::int64_t ch;
        std::int64_t length;
        std::int64_t line;
    } chars[] = {
        {0, 2, 0}, {2, 2, 0}, {3, 2, 0}, {4, 0, 1}, {6, 3, 2}, {9, 3, 2}, {10, 0, 2},
    };
    for (const auto& c : chars) {
        EXPECT_EQ(memo.lineLength(c.ch), c.length) << c.ch;
        EXPECT_EQ(memo.lineFromChar(c.ch), c.line) << c.ch;
    }

    // -1 stands for the caret's line, or for the lines of the selection.
    memo.setCaretPosition(7);
    EXPECT_EQ(memo.lineIndex(-1), 6);
    EXPECT_EQ(memo.lineFromChar(-1), 2);
    EXPECT_EQ(memo.lineLength(-1), 3);
    memo.setSelection(7, 1);  // "a" before it and "de" after it stay unselected
    EXPECT_EQ(memo.lineFromChar(-1), 0);
    // With a selection this counts the unselected chars around it, 1 + 2, not the length of a
    // line.
    EXPECT_EQ(memo.lineLength(-1), 3);
    EXPECT_EQ(memo.lineIndex(-1), 0);
}

TEST_F(MemoIndex, AnEmptyMemoHasNoLineButALineIndexZero) {
    EXPECT_EQ(memo.lineCount(), 0);
    EXPECT_EQ(memo.lineIndex(0), 0);
    EXPECT_EQ(memo.lineIndex(1), -1);
    EXPECT_EQ(memo.lineLength(0), 0);
    EXPECT_EQ(memo.lineFromChar(0), 0);
    // The range is cut to the text instead of failing.
    EXPECT_EQ(memo.textRange(0, 5), "");
    EXPECT_EQ(memo.posFromChar(0), QPoint(0, 0));
    const TMemo::TCharAt at = memo.charFromPos({50, 50});
    EXPECT_EQ(at.index, 0);
    EXPECT_EQ(at.line, 0);
}

// Positions are whole ints however far the char is from the view: beyond column
// 40,000 and beyond line 100,000, above the view and below it.
TEST_F(MemoIndex, PosFromCharAndCharFromPosAgreeFarFromTheView) {
    constexpr int kLines = 150000;
    std::string longLine(50000, 'w');
    longLine[100] = '\t';  // fills columns 100 to 103, so later chars sit 3 further on
    for (int i = 0; i < kLines; ++i)
        memo.appendLine(i == 7 ? longLine : "line " + std::to_string(i));
    settle();
    const int rows = memo.rowHeight();
    const int cell = memo.charWidth();
    const struct {
        const char* what;
        std::int64_t line;
        std::int64_t offset;
        std::int64_t column;
    } cases[] = {
        {"the first char", 0, 0, 0},
        {"beyond column 40,000 of a long line", 7, 45000, 45003},
        {"the end of the long line", 7, 50000, 50003},
        {"on a line beyond 100,000", 120000, 3, 3},
        {"the last char", kLines - 1, 10, 10},
        {"the end of the text", kLines - 1, 11, 11},
    };
    const struct {
        const char* view;
        int line;
        int column;
    } views[] = {{"at the top left", 0, 0}, {"scrolled down and right", 60000, 30000}};
    for (const auto& v : views) {
        SCOPED_TRACE(v.view);
        memo.verticalScrollBar()->setValue(v.line);
        memo.horizontalScrollBar()->setValue(v.column);
        ASSERT_EQ(memo.firstVisibleLine(), v.line);
        ASSERT_EQ(memo.firstVisibleColumn(), v.column);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const std::int64_t ch = memo.lineIndex(c.line) + c.offset;
            const QPoint p = memo.posFromChar(ch);
            EXPECT_EQ(p, QPoint(static_cast<int>((c.column - v.column) * cell),
                                static_cast<int>((c.line - v.line) * rows)));
            // One pixel right and half a row down puts the point inside the cell, off its borders.
            const TMemo::TCharAt at = memo.charFromPos(p + QPoint(1, rows / 2));
            EXPECT_EQ(at.index, ch);
            EXPECT_EQ(at.line, c.line);
        }
    }
    // An index past the end is placed where the end is.
    EXPECT_EQ(memo.posFromChar(memo.textLength()), memo.posFromChar(memo.textLength() + 100));
}
