// An edit control on a fixed character grid for the colour painter: lines of
// text, a first visible line, a height in rows, a selection; it records every
// draw call and every stretch of text it is asked for.
#pragma once

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "colorlog/ColorPainter.h"

// Gives painter tests a control whose answers can be worked out by hand. A test sets the public
// fields, the painter reads them through the const queries, and the calls it makes back are
// recorded. Character indices run through the whole text from offset, and each line break counts
// as two characters. lineIndex, lineFromChar and textRange all rely on that count, so a change to
// one of them has to be made in the others too.
class FakePaintControl : public TPaintControl {
public:
    static constexpr int kCell = 10;  // pixels per column
    static constexpr int kRow = 20;   // pixels per row

    struct TDraw {
        TPos p;
        std::string text;
        TColor font;
        TColor brush;
        bool underline;
        bool operator==(const TDraw&) const = default;
        // Switches the stream back to decimal after the colours, because std::hex would otherwise
        // stick and garble the coordinates of the next draw printed.
        friend std::ostream& operator<<(std::ostream& os, const TDraw& d) {
            return os << "{(" << d.p.x << "," << d.p.y << ") \"" << d.text << "\" 0x" << std::hex
                      << d.font << " on 0x" << d.brush << std::dec
                      << (d.underline ? " underlined}" : "}");
        }
    };

    std::vector<std::string> lines;
    std::int64_t first = 0;
    std::int64_t rows = 10;
    std::int64_t extraPixels = 0;  // below the last full row
    // Handed out as they stand: offset is not added, so a test that sets offset must include it in
    // selFrom.
    std::int64_t selFrom = 0, selCount = 0;
    bool tabs = false;
    bool paintable = true;
    // Added to every character index: the text stands as if that many
    // characters came before it.
    std::int64_t offset = 0;
    TColor background = clWhite;
    TColor text = clBlack;

    std::vector<TDraw> draws;
    // The ranges as asked for, before textRange clamps them.
    std::vector<std::pair<std::int64_t, std::int64_t>> fetched;
    int caretHidden = 0;

    bool canPaint() const override { return paintable; }
    std::int64_t lineCount() const override { return std::int64_t(lines.size()); }
    std::int64_t firstVisibleLine() const override { return first; }
    std::int64_t lineIndex(std::int64_t line) const override {
        if (line < 0 || line >= lineCount()) return lines.empty() && line == 0 ? offset : -1;
        std::int64_t at = offset;
        for (std::int64_t i = 0; i < line; ++i)
            at += std::int64_t(lines[std::size_t(i)].size()) + 2;
        return at;
    }
    std::int64_t lineFromChar(std::int64_t ch) const override {
        std::int64_t at = offset;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            at += std::int64_t(lines[i].size()) + 2;
            if (ch < at) return std::int64_t(i);
        }
        return lines.empty() ? 0 : lineCount() - 1;
    }
    // Takes a character index, not a line number, and leaves the break out of the length.
    std::int64_t lineLength(std::int64_t ch) const override {
        return lines.empty() ? 0 : std::int64_t(lines[std::size_t(lineFromChar(ch))].size());
    }
    TPos posFromChar(std::int64_t ch) const override {
        const std::int64_t line = lineFromChar(ch);
        const std::int64_t column = ch - lineIndex(line);
        return {column * kCell, (line - first) * kRow};
    }
    std::int64_t clientBottom() const override { return rows * kRow + extraPixels; }
    int lineHeight() const override { return kRow; }
    std::int64_t selStart() const override { return selFrom; }
    std::int64_t selLength() const override { return selCount; }
    bool wantTabs() const override { return tabs; }
    std::string textRange(std::int64_t from, std::int64_t to) const override {
        std::string all;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i) all += "\r\n";
            all += lines[i];
        }
        const_cast<FakePaintControl*>(this)->fetched.emplace_back(from, to);
        // Clamping from first keeps the bounds of the second clamp in order, so a reversed range
        // yields an empty string.
        from = std::clamp<std::int64_t>(from - offset, 0, std::int64_t(all.size()));
        to = std::clamp<std::int64_t>(to - offset, from, std::int64_t(all.size()));
        return all.substr(std::size_t(from), std::size_t(to - from));
    }
    TColor color() const override { return background; }
    TColor fontColor() const override { return text; }
    // Hiding and showing must balance: the counter is back at 0 only when each hide was matched by
    // a show.
    void hideCaret() override { ++caretHidden; }
    void showCaret() override { --caretHidden; }
    void textOut(TPos p, std::string_view t, TColor font, TColor brush, bool underline) override {
        draws.push_back({p, std::string(t), font, brush, underline});
    }
    std::int64_t textWidth(std::string_view t) const override {
        return std::int64_t(t.size()) * kCell;
    }
};
