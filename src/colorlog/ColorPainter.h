// The colour painter of a colour memo: finds the keys, ranges, line tails,
// hot spots and tabs of the visible text, merges them by priority into runs
// and draws each run over the control's own text. It knows the control only
// through TPaintControl, the questions an edit control answers, so it is
// tested against a fake and drawn on the real widget alike.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "colorlog/Colors.h"
#include "colorlog/DrawRules.h"
#include "colorlog/HotSpot.h"
#include "colorlog/KeyDescr.h"
#include "colorlog/LogSearch.h"
#include "colorlog/ScanState.h"

struct TPos {
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool operator==(const TPos&) const = default;
};

struct TRect {
    std::int64_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TRect&) const = default;
};

// What the painter asks of the control and draws on it. Lines are display
// lines; character indexes count from 0 over the whole text, CR LF between
// lines.
class TPaintControl {
public:
    virtual ~TPaintControl() = default;
    // Enabled, visible and with a parent: otherwise nothing is coloured.
    virtual bool canPaint() const = 0;
    virtual std::int64_t lineCount() const = 0;
    virtual std::int64_t firstVisibleLine() const = 0;
    // The index of the line's first character; negative when there is no such line.
    virtual std::int64_t lineIndex(std::int64_t line) const = 0;
    // The length of the line holding `ch`, its line break excluded.
    virtual std::int64_t lineLength(std::int64_t ch) const = 0;
    virtual std::int64_t lineFromChar(std::int64_t ch) const = 0;
    // The character's cell; a negative y: above the view, or no such character.
    virtual TPos posFromChar(std::int64_t ch) const = 0;
    // The top of a line's first row: what posFromChar of its first character
    // says, where the control can answer it more cheaply.
    virtual std::int64_t lineTop(std::int64_t line) const { return posFromChar(lineIndex(line)).y; }
    virtual std::int64_t clientBottom() const = 0;
    virtual int lineHeight() const = 0;
    // The selection as the old control gave it: its first character and how
    // many it covers, whichever end the caret is at.
    virtual std::int64_t selStart() const = 0;
    virtual std::int64_t selLength() const = 0;
    virtual bool wantTabs() const = 0;
    // The text of [from, to), CR LF between lines.
    virtual std::string textRange(std::int64_t from, std::int64_t to) const = 0;
    virtual TColor color() const = 0;      // the control's background
    virtual TColor fontColor() const = 0;  // its normal text colour

    virtual void hideCaret() = 0;
    virtual void showCaret() = 0;
    // Draws one display row's text opaque at `p`: cells filled with `brush`,
    // glyphs in `font` at the control's own glyph positions.
    virtual void textOut(TPos p, std::string_view text, TColor font, TColor brush,
                         bool underline) = 0;
    virtual std::int64_t textWidth(std::string_view text) const = 0;
};

// One character's attributes while runs are merged.
struct TColorCell {
    TColor color = 0;
    std::uint8_t priority = 0;
    std::uint8_t keyEvent = 0;
    std::uint8_t covered = 0;
    std::uint8_t marked = 0;  // in a match of the find bar
};

class TColorPainter {
public:
    // Draws a keyword run in place of the painter: the control, the key's
    // text, its cell, the control's normal text colour.
    using TKeyDrawEvent = std::function<void(TPaintControl& Canvas, const std::string& PKey,
                                             TRect Rect, TColor KColor)>;

    // Priorities that the drawing gives a meaning of their own, in the
    // window and on a terminal alike: text in its colour, underlined as the
    // hot spot asks; cells filled with the colour; the control's own text
    // left as it is, from kSelection up.
    static constexpr std::uint8_t kHotSpotText = 252;
    static constexpr std::uint8_t kHotSpotMarker = 253;
    static constexpr std::uint8_t kSelection = 254;
    static constexpr std::uint8_t kTab = 255;

    // One cell per character from `from` on: the colour of the descriptor
    // of `list` with the highest priority that covers it, between equal ones
    // the later in the list; a cell that none covers is left clear.
    static void mergeByPriority(const TKeyDescrList& list, std::int64_t from,
                                std::span<TColorCell> cells);

    TColorPainter(TDrawRules& rules, const THotSpot& hotSpot, TScanState& scan,
                  TKeyDescrList& keyList)
        : rules_(rules), hotSpot_(hotSpot), scan_(scan), keyList_(keyList) {}

    // Colours the fully visible lines, or with CaretLineOnly the caret's line
    // only (and the look-back lines above it).
    void PaintColors(TPaintControl& control, bool CaretLineOnly);
    // PaintColors in two halves, for a view that paints a part of itself at
    // a time: the runs of the lines it would colour, then the drawing of
    // those runs that touch the characters [from, to).
    void planRuns(TPaintControl& control, bool CaretLineOnly);
    void drawRuns(TPaintControl& control, std::int64_t from, std::int64_t to);
    // The runs of the last plan, in text order.
    const std::vector<TKeyDescr>& runs() const { return runs_; }
    // The lines that PaintColors(CaretLineOnly) would scan: the look-back
    // line and the last line before the cut; empty (first > last) when none.
    struct TLines {
        std::int64_t first = 0;
        std::int64_t last = -1;
    };
    TLines linesToPaint(const TPaintControl& control, bool CaretLineOnly) const;

    bool RedrawAlways = false;
    TKeyDrawEvent OnDrawKey;

    // The matches of `matcher` in the lines coloured are a layer of their
    // own, above every rule and below the selection: their cells keep the
    // colour a rule gives their text, or the control's text colour, and are
    // filled with `brush`. The matcher is not owned; null shows no matches.
    void setFindMarks(const TLogMatcher* matcher, TColor brush) {
        findMatcher_ = matcher && !matcher->empty() ? matcher : nullptr;
        findBrush_ = brush;
    }

private:
    struct TScan {
        std::int64_t first = 0;  // the first line tested for the cut
        std::int64_t count = 0;
        std::int64_t lookBack = 0;
        std::int64_t start = 0;  // char index of the look-back line
        std::int64_t cut = 0;    // char index of the cut
    };
    TScan plan(const TPaintControl& control, bool CaretLineOnly) const;
    int FindHotSpots(int Index, const std::string& text, std::int64_t cut);
    int FindTabs(int Index, const std::string& text);
    int write(int Index, const TKeyDescr& d);
    void findMatches(std::int64_t cut);
    void fillAndMerge(std::int64_t from, std::int64_t to);
    void draw(TPaintControl& control, const TKeyDescr& run);
    void drawRows(TPaintControl& control, const TKeyDescr& run, TPos P, TPos E);
    // Characters [a, b] of the fetched text; empty when b < a.
    std::string_view piece(std::int64_t a, std::int64_t b) const;

    TDrawRules& rules_;
    const THotSpot& hotSpot_;
    TScanState& scan_;
    TKeyDescrList& keyList_;
    std::vector<TColorCell> cells_;
    std::vector<TKeyDescr> runs_;
    std::string text_;       // the fetched stretch of the last plan
    std::int64_t base_ = 0;  // index of the fetched text's first character
    const TLogMatcher* findMatcher_ = nullptr;
    TColor findBrush_ = clYellow;
    TColor fontColor_ = clWindowText;
    // The matches in the fetched text: first and last char.
    std::vector<std::pair<std::int64_t, std::int64_t>> marks_;
};
