// The colour painter against a control on a fixed character grid: what it
// draws, where, in which colour, and what it leaves to the control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakePaintControl.h"
#include "colorlog/ColorPainter.h"
#include "runner/FormDesign.h"

namespace {

using TDraw = FakePaintControl::TDraw;
using Draws = std::vector<TDraw>;
constexpr int C = FakePaintControl::kCell;
constexpr int R = FakePaintControl::kRow;

// Keeps one painter and one fake control for each test. Tests change the rules, hot spots and scan
// settings after the painter was built and expect the next paint to follow them, so these members
// must be declared, and thus constructed, before it.
class Painter : public ::testing::Test {
protected:
    TDrawRules rules;
    THotSpot hot;
    TScanState scan;
    TKeyDescrList keys;
    TColorPainter painter{rules, hot, scan, keys};
    FakePaintControl control;

    // Adds a rule that colours from the key to the end of its line: "ab;red" on "xabcdy" covers
    // "abcdy". The rule is returned so that a test can adjust it further, such as its
    // KeyMaxHeight.
    TColorRule& tail(const std::string& line, int z = 0) {
        TColorRule& r = rules.Add();
        r.KeyDrawingType = dtBeginLineEnd;
        r.ZOrder = std::uint8_t(z);
        r.setKeyLineEndLst({line});
        return r;
    }
    // Adds a rule that colours from a begin key through an end key, both included: "b;d;blue" on
    // "xabcdy" covers "bcd".
    TColorRule& range(const std::string& line, int z = 0) {
        TColorRule& r = rules.Add();
        r.KeyDrawingType = dtBeginEnd;
        r.ZOrder = std::uint8_t(z);
        r.setKeyBegEndLst({line});
        return r;
    }
    TColorRule& words(const std::vector<std::string>& lines, int z = 0) {
        TColorRule& r = rules.Add();
        r.KeyDrawingType = dtKeyShow;
        r.ZOrder = std::uint8_t(z);
        // Lets a keyword match inside a longer word, which the test of "ab" and "cd" in "abcd"
        // needs.
        r.PartWord = true;
        r.setKeywords(lines);
        return r;
    }
    // Clears only the draws of the last paint. The fetched ranges pile up over several paints,
    // which is why tests look at the last one with back().
    Draws paint(bool caretLineOnly = false) {
        control.draws.clear();
        painter.PaintColors(control, caretLineOnly);
        EXPECT_EQ(control.caretHidden, 0) << "the caret is shown again";
        return control.draws;
    }
    // Builds an expected draw from a column and a row counted from the top of the view, not from
    // the start of the text. The brush is the control's background at the moment of the call.
    TDraw at(int column, int row, std::string text, TColor font, bool underline = false) const {
        return {{column * C, row * R}, std::move(text), font, control.background, underline};
    }
};

TEST_F(Painter, TheWindowsRulesColourTheRunnersLog) {
    TFormDesign::instance().loadColorRules("Memo1", rules);
    control.lines = {"Pimbrel start...",
                     "ERROR: Can not find x",
                     "NOTE: Type it",
                     "Go to END",
                     " :END",
                     "RESULT: Answer is \"No\"",
                     "<: DOS Console",
                     "<: line",
                     "DOS Console :>",
                     "plain"};
    control.rows = 20;
    // Rows 3 and 9 must be absent: "Go to END" has no colon before END, and "plain" holds no key
    // at all.
    EXPECT_EQ(paint(),
              (Draws{at(0, 1, "ERROR: Can not find x", clRed), at(0, 2, "NOTE: Type it", clGreen),
                     at(0, 4, " :END", clBlue), at(0, 5, "RESULT: Answer is \"No\"", clGray),
                     at(0, 6, "<: DOS Console", clTeal), at(0, 7, "<: line", clTeal),
                     at(0, 8, "DOS Console :>", clTeal)}));
}

TEST_F(Painter, HigherPriorityWinsAndEqualPriorityGoesToTheLaterRule) {
    const struct {
        const char* name;
        int firstZ, secondZ;
    } cases[] = {
        {"second higher", 1, 2},
        {"first higher", 3, 2},
        {"equal: the later rule", 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the rules of the case before, which would otherwise still compete with the two
        // added here.
        rules.Assign(TDrawRules());
        tail("ab;red", c.firstZ);
        range("b;d;blue", c.secondZ);
        control.lines = {"xabcdy"};
        Draws want;
        // The first rule covers columns 1 to 5 and the second 2 to 4. Where the first wins, its
        // run stays whole; where the second wins, it cuts that run into three draws.
        if (c.firstZ > c.secondZ)
            want = {at(1, 0, "abcdy", clRed)};
        else
            want = {at(1, 0, "a", clRed), at(2, 0, "bcd", clBlue), at(5, 0, "y", clRed)};
        EXPECT_EQ(paint(), want);
    }
}

TEST_F(Painter, SelectionAndTabsAreLeftToTheControl) {
    tail("K;red");
    control.lines = {"K ab\tcd"};
    control.selFrom = 2;
    control.selCount = 2;  // "ab"
    // The selected columns 2 and 3 split the key, and colouring goes on at column 4 with the tab,
    // which is drawn while tabs is false.
    EXPECT_EQ(paint(), (Draws{at(0, 0, "K ", clRed), at(4, 0, "\tcd", clRed)}));
    control.tabs = true;  // a tab is never drawn over, and splits the key
    EXPECT_EQ(paint(), (Draws{at(0, 0, "K ", clRed), at(5, 0, "cd", clRed)}));
    control.selCount = 0;  // coloured again once the selection is gone
    EXPECT_EQ(paint(), (Draws{at(0, 0, "K ab", clRed), at(5, 0, "cd", clRed)}));
}

TEST_F(Painter, ReservedPrioritiesHaveTheirOwnLook) {
    const struct {
        int z;
        bool underlinedSetting;
        Draws expected;
    } cases[] = {
        {252, true, {{{C, 0}, "ab", clRed, clWhite, true}}},
        {252, false, {{{C, 0}, "ab", clRed, clWhite, false}}},
        {253, true, {{{C, 0}, "ab", clRed, clRed, false}}},  // the cells filled
        {254, true, {}},                                     // hides, draws nothing
        {255, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.z);
        rules.Assign(TDrawRules());
        range("[;];red", c.z);
        // Covers the "ab" inside the brackets, so a blue draw would show up if priorities 254 and
        // 255 merely drew nothing instead of hiding what lies below them.
        range("a;b;blue", 0);  // lower: hidden under the first
        hot.Underlined = c.underlinedSetting;
        control.lines = {"[ab]"};
        // The table's position and text are placeholders. The range includes its own brackets, so
        // the draw starts at column 0 with "[ab]", and only colours and underline come from the
        // table.
        Draws want = c.expected;
        if (!want.empty()) {
            want[0].p = {0, 0};
            want[0].text = "[ab]";
        }
        EXPECT_EQ(paint(), want);
    }
}

TEST_F(Painter, TouchingKeysOfEqualLooksAreOneRunAndOneKeyEvent) {
    words({"ab;red", "cd;red"});
    control.lines = {"abcd ab"};
    std::vector<std::string> keysDrawn;
    std::vector<TRect> rects;
    // While this handler is set, keyword runs go to it and not to textOut, hence the empty list of
    // draws below.
    painter.OnDrawKey = [&](TPaintControl&, const std::string& key, TRect rect, TColor kcolor) {
        keysDrawn.push_back(key);
        rects.push_back(rect);
        EXPECT_EQ(kcolor, control.text) << "the control's own text colour";
    };
    EXPECT_EQ(paint(), Draws{});  // the handler draws keywords
    // The first two keywords touch and look alike, so they arrive as one "abcd"; the space keeps
    // the last "ab" apart.
    EXPECT_EQ(keysDrawn, (std::vector<std::string>{"abcd", "ab"}));
    // The right and bottom edges are exclusive: columns 5 and 6 give x from 50 to 70.
    EXPECT_EQ(rects[1], (TRect{5 * C, 0, 7 * C, R}));
    painter.OnDrawKey = nullptr;
    EXPECT_EQ(paint(), (Draws{at(0, 0, "abcd", clRed), at(5, 0, "ab", clRed)}));
}

TEST_F(Painter, BlackKeysOfPriorityZeroJoinTheUncoveredText) {
    // Black, priority 0, no key flag: the attributes of an uncovered cell.
    range("<;>;black");
    control.lines = {"<x>"};
    EXPECT_EQ(paint(), Draws{}) << "followed by the spare cell only";
    tail("c;red");
    control.lines = {"<b>xc"};
    EXPECT_EQ(paint(), (Draws{at(4, 0, "c", clRed)})) << "the run ends on the uncovered x";
    control.lines = {"a<b>c"};
    // Only what follows the black run decides: the uncovered "a" in front does not absorb it.
    EXPECT_EQ(paint(), (Draws{at(1, 0, "<b>", clBlack), at(4, 0, "c", clRed)}))
        << "other attributes follow the covered run: it is drawn";
}

TEST_F(Painter, ARunOverSeveralRowsIsDrawnRowByRowWithoutLineBreaks) {
    range("<:;:>;teal");
    tail("E;red");
    // The CR in the last line is part of its text, not of a line break, so it is drawn with the E.
    control.lines = {"x <: open", "middle", "end :> y", "E\r"};
    EXPECT_EQ(paint(), (Draws{at(2, 0, "<: open", clTeal), at(0, 1, "middle", clTeal),
                              at(0, 2, "end :>", clTeal), at(0, 3, "E\r", clRed)}));
}

TEST_F(Painter, APartlyVisibleLastLineStaysUncoloured) {
    tail("E;red");
    control.lines = {"E1", "E2", "E3"};
    control.rows = 2;
    // The client area ends at 50, while the third line spans 40 to 60.
    control.extraPixels = R / 2;  // the third line shows its top half
    EXPECT_EQ(paint(), (Draws{at(0, 0, "E1", clRed), at(0, 1, "E2", clRed)}));
    // The text fetched ends at the cut, the first character of the third line.
    EXPECT_EQ(control.fetched.back(), (std::pair<std::int64_t, std::int64_t>{0, 8}));
}

TEST_F(Painter, TheLookBackOfTheFirstRuleFindsRangesThatBeganAbove) {
    // The range begins two lines above the first visible line.
    const struct {
        int height;
        Draws expected;
    } cases[] = {
        {1, {}},
        {2, {}},
        {3, {at(0, 0, "mid", clTeal), at(0, 1, "end>", clTeal)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        rules.Assign(TDrawRules());
        range("<;>;teal").KeyMaxHeight = c.height;
        control.lines = {"<top", "more", "mid", "end>", "after"};
        control.first = 2;
        EXPECT_EQ(paint(), c.expected);
        const std::int64_t lookBack = std::max(0, 2 - (c.height - 1));
        EXPECT_EQ(control.fetched.back().first, control.lineIndex(lookBack));
    }
}

TEST_F(Painter, HotSpotsNeedTheirEndMarker) {
    hot.Active = true;
    hot.MarkerColor = clYellow;
    // The literal is split because a hex escape takes in every hex digit that follows: "\x1fb"
    // would read the b as part of the number.
    control.lines = {
        "a\x1e"
        "go\x1f"
        "b \x1e"
        "open"};
    // The last begin marker has no end marker after it, so neither it nor "open" is drawn. The
    // other markers have equal font and brush, which fills their cells.
    EXPECT_EQ(paint(), (Draws{{{C, 0}, "\x1e", clYellow, clYellow, false},
                              {{2 * C, 0}, "go", clBlue, clWhite, true},
                              {{4 * C, 0}, "\x1f", clYellow, clYellow, false}}));
    hot.BeginChar = hot.EndChar = '|';  // markers alternate
    control.lines = {"|a|b|c|"};
    // Bars 1 and 2 enclose "a", bars 3 and 4 enclose "c", and "b" lies between two hot spots: two
    // times three draws.
    EXPECT_EQ(paint().size(), 6u);
    hot.Active = false;
    EXPECT_EQ(paint(), Draws{}) << "no rules and no hot spots: nothing";
}

TEST_F(Painter, OnDrawIsNotRaisedWithoutAnArray) {
    TColorRule& r = rules.Add();
    r.KeyDrawingType = dtEventDraw;
    int raised = 0;
    // The handler writes its pieces into the array and reports through count how many it filled
    // in.
    scan.OnDraw = [&](TColorRule*, const char*, std::span<TKeyDescr> a, int& count) {
        ++raised;
        a[0] = {1, 2, clLime, 0, false};
        count = 1;
    };
    control.lines = {"abcd"};
    EXPECT_EQ(paint(), Draws{});
    EXPECT_EQ(raised, 0);
    // Gives the handler an array of four pieces; until then the rule exists but the handler is not
    // called.
    scan.setColorLimMax(4);
    EXPECT_EQ(paint(), (Draws{at(1, 0, "bc", clLime)}));
    EXPECT_EQ(raised, 1);
}

TEST_F(Painter, AOneRowPieceIsDrawnWithoutItsLineBreak) {
    TColorRule& r = rules.Add();
    r.KeyDrawingType = dtEventDraw;
    // Without a limit above zero the handler below would not be raised.
    scan.setColorLimMax(2);
    scan.OnDraw = [&](TColorRule*, const char*, std::span<TKeyDescr> a, int& count) {
        a[0] = {0, 5, clLime, 0, false};  // "abcd" and the CR LF after it
        count = 1;
    };
    control.lines = {"abcd", "efgh"};
    EXPECT_EQ(paint(), (Draws{at(0, 0, "abcd", clLime)}));
}

TEST_F(Painter, CaretLineOnlyScansTheCaretsLineAndItsLookBack) {
    tail("E;red").KeyMaxHeight = 2;
    control.lines = {"E0", "E1", "E2", "E3"};
    control.selFrom = control.lineIndex(2) + 1;
    EXPECT_EQ(paint(true), (Draws{at(0, 1, "E1", clRed), at(0, 2, "E2", clRed)}));
    const auto lines = painter.linesToPaint(control, true);
    // Both ends of the range are inclusive.
    EXPECT_EQ(lines.first, 1);
    EXPECT_EQ(lines.last, 2);
}

TEST_F(Painter, RedrawAlwaysRedrawsTheCaretsLineUpToTheCaret) {
    // Matches nothing in these lines, so the draw expected below can come only from RedrawAlways.
    tail("Z;red");
    painter.RedrawAlways = true;
    control.text = clNavy;
    control.lines = {"abc", "defg"};
    control.selFrom = control.lineIndex(1) + 2;
    // The caret stands before the f, and the character at the caret is redrawn with those before
    // it, in the control's own text colour.
    EXPECT_EQ(paint(), (Draws{at(0, 1, "def", clNavy)}));
}

TEST_F(Painter, ALogPastTwoGigacharactersColoursRight) {
    TFormDesign::instance().loadColorRules("Memo1", rules);
    // The cast must come before the shift, since 3 << 30 is 3221225472 and does not fit a 32-bit
    // int. Any index the painter narrowed to 32 bits would miss its place here.
    control.offset = std::int64_t(3) << 30;  // 3 Gi characters above the view
    control.lines = {"ERROR: far down", "<: a", "x :>", "plain"};
    // The selection is an index into the whole text, so it has to carry the offset as well.
    control.selFrom = control.offset + 2;
    control.selCount = 3;  // "ROR"
    EXPECT_EQ(paint(), (Draws{at(0, 0, "ER", clRed), at(5, 0, ": far down", clRed),
                              at(0, 1, "<: a", clTeal), at(0, 2, "x :>", clTeal)}));
}

TEST_F(Painter, AFetchFollowsTheViewNotTheLog) {
    tail("E;red");
    control.lines.assign(5000, "E line");
    control.first = 4990;
    paint();
    // Must stop the test on failure, because the next line reads the first entry.
    ASSERT_EQ(control.fetched.size(), 1u);
    const auto [from, to] = control.fetched[0];
    EXPECT_EQ(from, control.lineIndex(4990));
    // Ten visible lines of six characters and a break make at most 80 characters, however many
    // lines lie above.
    EXPECT_LE(to - from, 10 * 8);
}

}  // namespace

namespace {

// The text of a hot spot and its end marker count as a hit, the begin marker does not. In this
// line the markers stand at columns 3 and 7, and at 11 and 15.
TEST(HotSpotHit, TheTableOfPlaces) {
    THotSpot h;
    h.BeginChar = '[';
    h.EndChar = ']';
    const std::string line = "ab [one] x [two] end";
    const struct {
        const char* place;
        int column;
        bool hit;
        const char* src;
    } cases[] = {
        {"over the text", 5, true, "one"},
        {"first character of the text", 4, true, "one"},
        {"the end marker", 7, true, "one"},
        {"the begin marker", 3, false, ""},
        {"between two hot spots", 9, false, ""},
        {"over the second", 13, true, "two"},
        {"right of the last end marker", 17, false, ""},
        {"past the line's end", 40, false, ""},
        {"before any marker", 0, false, ""},
    };
    for (const auto& c : cases) {
        std::string src = "unchanged";
        EXPECT_EQ(hotSpotAt(h, line, c.column, &src), c.hit) << c.place;
        // The text is compared for hits only; what a miss leaves in src is not pinned down.
        if (c.hit) {
            EXPECT_EQ(src, c.src) << c.place;
        }
    }
    // The text argument can be left out when only the hit matters.
    EXPECT_FALSE(hotSpotAt(h, "no markers here", 3));
}

TEST(HotSpotHit, OneMarkerForBothEndsAndAHotSpotOverTwoRows) {
    THotSpot h;
    h.BeginChar = h.EndChar = '|';
    std::string src;
    EXPECT_TRUE(hotSpotAt(h, "a|bc|d", 3, &src));
    EXPECT_EQ(src, "bc");
    // With one character for both ends a begin marker cannot be told from an end marker, so the
    // "a" before the first bar counts as a hot spot too.
    EXPECT_TRUE(hotSpotAt(h, "a|bc|d", 0, &src)) << "any text followed by a marker";
    EXPECT_EQ(src, "a");
    h.BeginChar = '[';
    h.EndChar = ']';
    // The first row of a hot spot that goes on to the next has no end marker.
    EXPECT_FALSE(hotSpotAt(h, "x [wrapped", 5));
    // The second row of such a hot spot has only the end marker; its text is then taken from the
    // start of the row.
    EXPECT_TRUE(hotSpotAt(h, "part] y", 1, &src));
    EXPECT_EQ(src, "part");
}

}  // namespace
