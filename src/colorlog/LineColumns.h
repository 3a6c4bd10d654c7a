// Display columns of a log line: UTF-8 decoding, tab stops, byte <-> column mapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// One decoded character: a well-formed UTF-8 sequence, or a single byte that is not
// the start of one, which decodes to U+FFFD. Decoding each bad byte on its own keeps
// the byte <-> column mapping trivial to reason about.
struct TCodePoint {
    char32_t value;
    std::uint32_t bytes;
};

TCodePoint decodeUtf8At(std::string_view text, std::size_t at);

// What the view shows for a decoded character: control characters become their
// visible Control Pictures so NUL, LF or ESC inside a line are not silently lost.
char32_t displayedCodePoint(char32_t value);

constexpr std::uint64_t kTabWidth = 8;

// Column after a character that starts at `column`: a tab runs to the next stop,
// everything else takes one cell.
constexpr std::uint64_t columnAfter(char32_t value, std::uint64_t column) {
    return value == U'\t' ? (column / kTabWidth + 1) * kTabWidth : column + 1;
}

// A character boundary at a known column, recorded every kMarkStride bytes of a long
// line so that questions about its far end need not scan it from the start.
struct TColumnMark {
    std::uint64_t byte;
    std::uint64_t column;
};

// The character cell holding a column: its bytes [byte, endByte) and columns
// [column, endColumn). Past the end of the line both ranges are empty at the end.
struct TColumnCell {
    std::uint64_t byte;
    std::uint64_t column;
    std::uint64_t endByte;
    std::uint64_t endColumn;
};

class TLineColumns {
public:
    static constexpr std::size_t kMarkStride = 4096;

    // Width of `text` in columns. For lines longer than kMarkStride, also fills
    // `marks` (which may be null when the caller needs only the width).
    static std::uint64_t measure(std::string_view text, std::vector<TColumnMark>* marks);

    // `marks` must be what measure() produced for `text` (or empty for short lines).
    TLineColumns(std::string_view text, std::span<const TColumnMark> marks)
        : text_(text), marks_(marks) {}

    TColumnCell cellAt(std::uint64_t column) const;
    // Column where the character holding `byte` starts; the width for bytes past the end.
    std::uint64_t columnOfByte(std::uint64_t byte) const;

private:
    TColumnMark markBeforeColumn(std::uint64_t column) const;
    TColumnMark markBeforeByte(std::uint64_t byte) const;

    std::string_view text_;
    std::span<const TColumnMark> marks_;
};
