// The colour log view by its pixels: each line in the colour of its rule,
// the selection over the colours, and a typed character repainting its line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <cmath>
#include <memory>

#include "MemoProbes.h"
#include "colorlog/ColorMemo.h"
#include "runner/DesignedFont.h"
#include "runner/FormDesign.h"

namespace {

// The tests put a real memo in a window, append lines, show it and judge the result by its pixels.
// inked collects what stands out from the background in one row, and expectLineIn decides whether
// those pixels belong to one colour. Most tests grab the viewport, which paints it afresh; those
// about repainting count paint events or read the screen instead. Text goes in before show(), and
// later changes are followed by a short wait or by a grab, so that the pixels read are current.
class ColorMemoPixels : public ::testing::Test {
protected:
    // The memo is the window's child and is deleted with it, so the fixture needs no clean-up of
    // its own. The window has to be declared first, as members are initialised in that order.
    QWidget window;
    TColorMemo* memo = new TColorMemo(&window);

    // The rules and the font are loaded under the same name, so the expected colours in the tests
    // are those of the designed form, unless a test replaces the rules.
    void SetUp() override {
        TFormDesign::instance().loadColorRules("Memo1", memo->ColorRules());
        memo->setFont(designedFont("Memo1"));
        window.resize(640, 400);
        memo->resize(640, 400);
    }
    void show() {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(20);
    }
    // The pixels of one line's row that differ from `background`, but for
    // the caret's.
    std::vector<QColor> inked(const QImage& shot, int line, QColor background) const {
        // The line must be inside the view: its row is found from the position of its first
        // character and read straight from the shot. A row cut off at the bottom is read as far as
        // it goes.
        std::vector<QColor> out;
        const int top = memo->posFromChar(memo->lineIndex(line)).y();
        const QPoint caret = memo->posFromChar(memo->caretPosition());
        for (int y = top; y < top + memo->rowHeight() && y < shot.height(); ++y)
            for (int x = 0; x < shot.width() - 20; ++x) {
                // The caret is no glyph and would count as a pixel of a wrong colour. Three
                // columns are skipped, from one left of it to one right, and only when it stands
                // in this row.
                if (caret.y() == top && std::abs(x - caret.x()) <= 1) continue;
                if (distance(shot.pixelColor(x, y), background) > 30)
                    out.push_back(shot.pixelColor(x, y));
            }
        return out;
    }
    // Every glyph pixel of the line is `color` over `background`, and some
    // are fully inked.
    void expectLineIn(const QImage& shot, int line, QColor color, QColor background,
                      const char* what) {
        const std::vector<QColor> pixels = inked(shot, line, background);
        // Too few pixels means that the text is missing, which is reported as such before its
        // colour is judged.
        ASSERT_GT(pixels.size(), 20u) << what << ": no glyphs";
        double worst = 0, nearest = 1e9;
        for (const QColor& c : pixels) {
            // Smoothed glyph edges are blends, so a pixel may lie anywhere between background and
            // colour: on white, (255, 128, 128) passes for red while (0, 128, 0) does not. The
            // nearest pixel must come close to the full colour, or a line too faint to tell would
            // pass as well.
            worst = std::max(worst, offSegment(c, background, color));
            nearest = std::min(nearest, distance(c, color));
        }
        EXPECT_LT(worst, 45) << what << ": a pixel of another colour";
        EXPECT_LT(nearest, 45) << what << ": no pixel in the colour itself";
    }
};

TEST_F(ColorMemoPixels, EachLineShowsTheColourOfItsRule) {
    const char* lines[] = {"ERROR: Can not find the file",
                           "NOTE: Type pimbrel /? for help",
                           "RESULT: Answer is Yes",
                           "Go to END",
                           " :END",
                           "<: DOS Console",
                           "<: a line of output",
                           "DOS Console :>",
                           "plain text line"};
    for (const char* l : lines) memo->appendLine(l);
    show();
    const QImage shot = memo->viewport()->grab().toImage();
    const QColor base = memo->palette().color(QPalette::Base);
    expectLineIn(shot, 0, QColor(255, 0, 0), base, "ERROR");
    expectLineIn(shot, 1, QColor(0, 128, 0), base, "NOTE");
    expectLineIn(shot, 2, QColor(128, 128, 128), base, "RESULT");
    expectLineIn(shot, 3, memo->palette().color(QPalette::Text), base, "plain Go to");
    expectLineIn(shot, 4, QColor(0, 0, 255), base, "label");
    for (int line : {5, 6, 7}) expectLineIn(shot, line, QColor(0, 128, 128), base, "console");
    expectLineIn(shot, 8, memo->palette().color(QPalette::Text), base, "plain");
}

TEST_F(ColorMemoPixels, ASelectedLineShowsTheSelectionNotItsColour) {
    memo->appendLine("ERROR: selected");
    memo->appendLine("ERROR: not selected");
    show();
    memo->setFocus();
    const QPalette pal = memo->palette();
    const QColor highlight = pal.color(QPalette::Highlight);
    // lineLength takes a character position, not a line number; 0 serves here because the first
    // line starts at character 0.
    const std::int64_t end = memo->lineLength(0);
    // The painter is told the same selection whichever end the caret is at.
    const struct {
        const char* what;
        std::int64_t anchor, caret;
    } cases[] = {{"caret at the end", 0, end}, {"caret at the start", end, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        memo->setSelection(c.anchor, c.caret);
        QTest::qWait(20);
        QImage shot = memo->viewport()->grab().toImage();
        // The highlight is taken as the background here. Glyphs left in the rule's red would then
        // lie away from the blend of highlight and highlighted text, and the worst pixel would
        // show it.
        std::vector<QColor> pixels = inked(shot, 0, highlight);
        ASSERT_FALSE(pixels.empty());
        double worst = 0;
        for (const QColor& p : pixels)
            worst = std::max(worst, offSegment(p, highlight, pal.color(QPalette::HighlightedText)));
        EXPECT_LT(worst, 45) << "the selection is never painted over";
        expectLineIn(shot, 1, QColor(255, 0, 0), pal.color(QPalette::Base), "unselected");
        // Moving the caret drops the selection, so the next case also starts from an unselected
        // line.
        memo->setCaretPosition(0);  // coloured again once the selection is gone
        QTest::qWait(20);
        shot = memo->viewport()->grab().toImage();
        expectLineIn(shot, 0, QColor(255, 0, 0), pal.color(QPalette::Base), "deselected");
    }
}

TEST_F(ColorMemoPixels, TypingOneCharacterRepaintsOnlyItsLine) {
    for (int i = 0; i < 12; ++i) memo->appendLine("ERROR: line " + std::to_string(i));
    show();
    memo->setFocus();
    memo->setCaretPosition(memo->lineIndex(5) + memo->lineLength(memo->lineIndex(5)));
    QTest::qWait(20);
    // Counting starts only after the caret move has been painted; otherwise that repaint would be
    // taken for the typing's.
    TPaintRegions regions(memo->viewport());
    QTest::keyClick(memo, Qt::Key_X);
    QTest::qWait(20);
    ASSERT_GT(regions.paints, 0);
    const int top = memo->posFromChar(memo->lineIndex(5)).y();
    const QRect line(0, top, memo->viewport()->width(), memo->rowHeight());
    EXPECT_TRUE(QRegion(line).contains(regions.painted.boundingRect()))
        << "painted " << regions.painted.boundingRect().y() << "+"
        << regions.painted.boundingRect().height() << ", the line is " << top << "+"
        << memo->rowHeight();
    // A grab is itself a paint of the whole viewport, so it has to come after the painted region
    // has been read.
    const QImage shot = memo->viewport()->grab().toImage();
    expectLineIn(shot, 5, QColor(255, 0, 0), memo->palette().color(QPalette::Base), "typed");
}

TEST_F(ColorMemoPixels, AHotSpotShowsTheHandAndReportsItsText) {
    memo->HotSpot().Active = true;
    memo->appendLine(
        "open \x1e"
        "the file\x1f now");
    show();
    std::vector<std::string> clicks;
    memo->OnHotSpotClick = [&](TColorMemo*, const std::string& src) { clicks.push_back(src); };
    // Counting the start marker at 5, the spot's text runs from 6 to 13, so character 8 is inside
    // it and character 1 is in "open". The added offset puts the mouse inside the character's cell
    // instead of on its corner.
    const QPoint over = memo->posFromChar(8) + QPoint(2, memo->rowHeight() / 2);
    const QPoint off = memo->posFromChar(1) + QPoint(2, memo->rowHeight() / 2);
    QTest::mouseMove(memo->viewport(), over);
    EXPECT_EQ(memo->Cursor(), TColorMemo::crHotSpot);
    QTest::mouseClick(memo->viewport(), Qt::RightButton, Qt::NoModifier, over);
    QTest::mouseMove(memo->viewport(), off);
    EXPECT_EQ(memo->Cursor(), 0);
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, off);
    // One entry proves two things: the right click over the spot was reported, with the text
    // between the markers and without them, and the left click beside it was not.
    EXPECT_EQ(clicks, (std::vector<std::string>{"the file"}));
}

TEST_F(ColorMemoPixels, EventRulesAndKeyHandlersColourThroughTheirHandlers) {
    // The designed rules are cleared first, so that only the two rules added below can colour
    // anything.
    memo->ColorRules().Assign(TDrawRules());
    memo->ColorRules().Add().KeyDrawingType = dtEventDraw;
    TColorRule& words = memo->ColorRules().Add();
    words.KeyDrawingType = dtKeyShow;
    words.PartWord = true;
    words.setKeywords({"KEY;red"});
    int raised = 0;
    memo->setOnDraw([&](TColorRule*, const char*, std::span<TKeyDescr> a, int& count) {
        ++raised;
        EXPECT_EQ(int(a.size()), memo->ColorLimMax());
        // "event line" has characters 0 to 9, and the check at the end wants every glyph in lime,
        // so 9 has to be the last character coloured, not the one after it.
        a[0] = {0, 9, clLime, 0, false};  // "event line", from the first line on
        count = 1;
    });
    std::vector<std::string> keys;
    std::vector<TRect> rects;
    memo->setOnDrawKey([&](TPaintControl&, const std::string& key, TRect rect, TColor text) {
        keys.push_back(key);
        rects.push_back(rect);
        // The handler is given the ordinary text colour, not the red written beside the keyword.
        EXPECT_EQ(text, clWindowText);
    });
    memo->appendLine("event line");
    memo->appendLine("a KEY here");
    show();
    const QColor base = memo->palette().color(QPalette::Base);
    const QColor text = memo->palette().color(QPalette::Text);
    QImage shot = memo->viewport()->grab().toImage();
    EXPECT_EQ(raised, 0) << "no array, no event";
    expectLineIn(shot, 0, text, base, "no array");
    // This handler draws nothing, so the key must remain in plain text colour; red here would mean
    // that the painter had coloured it as well.
    expectLineIn(shot, 1, text, base, "the key left to its handler");
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back(), "KEY");
    // The K of "a KEY here" is character 2 of its line, and the rectangle spans three character
    // widths and one row. The last call is compared, as each paint may call the handler again.
    const QPoint key = memo->posFromChar(memo->lineIndex(1) + 2);
    EXPECT_EQ(rects.back(), (TRect{key.x(), key.y(), key.x() + 3 * memo->charWidth(),
                                   key.y() + memo->rowHeight()}));

    // With room for four entries the event is raised. The handler fills one and says so through
    // count.
    memo->setColorLimMax(4);
    shot = memo->viewport()->grab().toImage();
    EXPECT_GT(raised, 0);
    expectLineIn(shot, 0, QColor(0, 255, 0), base, "the event's colour");
}

}  // namespace

namespace {

TEST_F(ColorMemoPixels, OddLinesAndAHugeLogPaintWithoutHarm) {
    memo->HotSpot().Active = true;
    memo->appendLine("ERROR: " + std::string(1024 * 1024, 'x'));  // a line of 1 MB
    std::string control;
    // Zero is left out, but a lone line feed, a lone carriage return and both hot spot markers are
    // among these characters.
    for (int c = 1; c < 32; ++c) control += char(c);
    memo->appendLine(control + "<: control characters");
    memo->appendLine("ERROR: \xff\xfe invalid \xc3 UTF-8 \xed\xa0\x80");
    memo->appendLine("a begin marker \x1e without its end");
    memo->appendLine("an end marker \x1f alone");
    // About 100 MB of log below them.
    const std::string filler = "NOTE: " + std::string(94, 'n');
    for (int i = 0; i < 1000000; ++i) memo->appendLine(filler);
    memo->appendLine("ERROR: the last line");
    show();
    QImage shot = memo->viewport()->grab().toImage();
    // The line before the last is the final NOTE. Nothing has been scrolled by hand, so finding it
    // in the shot also shows that the view follows appended text to its end.
    const int last = int(memo->lineCount()) - 1;
    expectLineIn(shot, last - 1, QColor(0, 128, 0), memo->palette().color(QPalette::Base),
                 "a note near the end");
    // Back at the top the odd lines are painted too.
    memo->setCaretPosition(0);
    memo->verticalScrollBar()->setValue(0);
    QTest::qWait(20);
    shot = memo->viewport()->grab().toImage();
    expectLineIn(shot, 0, QColor(255, 0, 0), memo->palette().color(QPalette::Base), "1 MB line");
    expectLineIn(shot, 2, QColor(255, 0, 0), memo->palette().color(QPalette::Base),
                 "invalid UTF-8");
}

}  // namespace

namespace {

TEST_F(ColorMemoPixels, AnEditInTheMiddleOfAMillionLinesKeepsLaterLinesAndColours) {
    for (int i = 0; i < 1000000; ++i)
        memo->appendLine(std::string(i % 2 ? "NOTE: " : "ERROR: ") + std::to_string(i));
    show();
    // Taken before the edit, as the start of a line well below it; afterwards the same text must
    // be found one line further down.
    const std::int64_t before = memo->lineIndex(700000);
    memo->setCaretPosition(memo->lineIndex(500000));
    memo->replaceSelection("inserted\r\n");
    EXPECT_EQ(memo->lineCount(), 1000001);
    // "inserted" and its line break are 8 + 2 = 10 characters, so each later line starts 10
    // further on.
    EXPECT_EQ(memo->lineIndex(700001), before + 10);
    EXPECT_EQ(memo->textRange(memo->lineIndex(700001), memo->lineIndex(700002) - 2),
              "ERROR: 700000");
    memo->setCaretPosition(memo->lineIndex(700000));
    memo->verticalScrollBar()->setValue(700000);
    QTest::qWait(20);
    // The pixel checks below read rows by their place in the view, so they mean something only
    // once this line is at the top.
    ASSERT_EQ(memo->firstVisibleLine(), 700000);
    const QImage shot = memo->viewport()->grab().toImage();
    const QColor base = memo->palette().color(QPalette::Base);
    // Even numbers were written as ERROR and odd ones as NOTE. One line further down, row 700000
    // holds number 699999, a note, and row 700001 holds number 700000, an error.
    expectLineIn(shot, 700000, QColor(0, 128, 0), base, "the note moved down one line");
    expectLineIn(shot, 700001, QColor(255, 0, 0), base, "the error moved down one line");
}

}  // namespace

namespace {

// A line that closes a console block turns the lines above it teal: the
// screen itself (not a fresh paint) must show that.
TEST_F(ColorMemoPixels, ClosingABlockRecoloursTheLinesItCloses) {
    memo->appendLine("<: DOS Console");
    memo->appendLine("inside the block");
    show();
    const QColor base = memo->palette().color(QPalette::Base);
    const QColor text = memo->palette().color(QPalette::Text);
    // An opening line without its end colours nothing below it. Checking this first makes the teal
    // further down a change caused by the closing line.
    expectLineIn(onScreen(memo->viewport()), 1, text, base, "open block: plain");
    memo->appendLine("DOS Console :>");
    for (int i = 0; i < 5; ++i) QTest::qWait(10);
    const QImage screen = onScreen(memo->viewport());
    expectLineIn(screen, 1, QColor(0, 128, 128), base, "closed block: teal");
    expectLineIn(screen, 2, QColor(0, 128, 128), base, "the closing line");
}

}  // namespace

namespace {

// Painting the colours must not ask for another paint: an idle view stays idle.
TEST_F(ColorMemoPixels, AnIdleViewIsNotPaintedAgain) {
    // A blinking caret would repaint the view by itself and spoil the count. The setting belongs
    // to the whole application, not to this memo.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    for (int i = 0; i < 30; ++i) memo->appendLine("ERROR: line " + std::to_string(i));
    show();
    memo->setFocus();
    // The paints caused by showing and focusing are let through before counting starts.
    QTest::qWait(50);
    TPaintRegions regions(memo->viewport());
    QTest::qWait(100);
    EXPECT_EQ(regions.paints, 0);
}

}  // namespace

namespace {

TEST_F(ColorMemoPixels, ScrollBarsRaiseTheirEventsAndNavigationCollapsesTheSelection) {
    for (int i = 0; i < 200; ++i)
        memo->appendLine("ERROR: a rather long line number " + std::to_string(i) +
                         std::string(100, '.'));
    show();
    int vertical = 0, horizontal = 0;
    memo->OnVScroll = [&](TColorMemo* sender) {
        EXPECT_EQ(sender, memo);
        ++vertical;
    };
    memo->OnHScroll = [&](TColorMemo*) { ++horizontal; };
    // After appending, the view stands at the bottom and at the left edge. Only a step up and a
    // step to the right can change the values, and a bar that does not move would raise nothing.
    memo->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    memo->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QTest::qWait(20);
    EXPECT_EQ(vertical, 1);
    EXPECT_EQ(horizontal, 1);

    // Left with a selection: first collapsed to its end, then moved from there.
    memo->setFocus();
    memo->setSelection(3, 8);
    QTest::keyClick(memo, Qt::Key_Left);
    EXPECT_FALSE(memo->hasSelection());
    // 8 - 1 = 7; a collapse to the start of the selection would have ended at 2 or 3.
    EXPECT_EQ(memo->selectionStart(), 7);
}

}  // namespace

namespace {

// A row holds the whole glyphs of its line: the underscore, which sits
// lowest, and the descenders show inside the line's own row, under every
// rule, and the next row's background never covers them.
TEST_F(ColorMemoPixels, UnderscoresAndDescendersShowInsideTheirRowUnderEveryRule) {
    const QColor text = memo->palette().color(QPalette::Text);
    const struct {
        const char* what;
        const char* line;
        QColor color;
    } cases[] = {
        {"error", "ERROR: report_2024.txt gjpqy", QColor(255, 0, 0)},
        {"note", "NOTE: _HOMEDIR x gjpqy", QColor(0, 128, 0)},
        {"result", "RESULT: _x gjpqy", QColor(128, 128, 128)},
        {"jump label", " :my_label x gjpqy", QColor(0, 0, 255)},
        {"console output", "<: console_output x gjpqy", QColor(0, 128, 128)},
        {"plain", "plain_text x gjpqy", text},
    };
    for (const auto& c : cases) memo->appendLine(c.line);
    memo->appendLine("a full row below the last case");
    show();
    const QImage shot = memo->viewport()->grab().toImage();
    const QColor base = memo->palette().color(QPalette::Base);
    const int w = memo->charWidth(), h = memo->rowHeight();
    for (int line = 0; line < int(std::size(cases)); ++line) {
        const auto& c = cases[line];
        SCOPED_TRACE(c.what);
        const std::string s = c.line;
        const std::int64_t start = memo->lineIndex(line);
        // Gives the lowest row in one character's cell that holds ink of the line's colour, or -1
        // when there is none. Faint edges and pixels of other colours are passed over, so a
        // neighbour's background is not taken for ink.
        const auto ink = [&](std::size_t column, int fromY, int toY) {
            const QPoint cell = memo->posFromChar(start + std::int64_t(column));
            int lowest = -1;
            for (int y = std::max(0, fromY); y < toY && y < shot.height(); ++y)
                for (int x = cell.x(); x < cell.x() + w; ++x) {
                    const QColor p = shot.pixelColor(x, y);
                    if (distance(p, base) > 60 && offSegment(p, base, c.color) < 45) lowest = y;
                }
            return lowest;
        };
        const int top = memo->posFromChar(start).y();
        // The lowest ink of an "x" lies just above the baseline.
        const int aboveBaseline = ink(s.find('x'), top, top + h);
        // The -1 of a missing x fails here, before it could serve as the baseline for the letters
        // below.
        ASSERT_GE(aboveBaseline, top) << "no x to find the baseline by";
        for (char g : std::string("_gjpqy")) {
            SCOPED_TRACE(std::string(1, g));
            // The search starts under the baseline and stops at the row's last pixel. A tail that
            // was cut off or fell into the next row therefore gives -1, which is never greater
            // than the baseline.
            const int lowest = ink(s.find(g), aboveBaseline + 1, top + h);
            EXPECT_GT(lowest, aboveBaseline) << "no ink below the baseline inside the row";
        }
    }
}

}  // namespace
