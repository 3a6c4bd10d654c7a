// UTF-8 decoding and column arithmetic for drawing and hit-testing log lines.
#include "colorlog/LineColumns.h"

#include <algorithm>
#include <limits>

// Turns a line's bytes into columns and back. measure walks the whole line once and, for a long
// one, leaves marks at character boundaries; the lookups search those marks for the last one at or
// before their target and decode forward from there, so a query reads little more than one stride.
// The walks share one decoder and columnAfter, which keeps widths, marks and lookups in agreement.
// `at` must be below the text's size, since the lead byte is read unchecked.
TCodePoint decodeUtf8At(std::string_view text, std::size_t at) {
    constexpr TCodePoint kBad{0xFFFD, 1};
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byteAt(at);
    if (lead < 0x80) return {lead, 1};

    // Well-formed sequences only: no overlong forms, no surrogates, nothing past
    // U+10FFFF. The first continuation byte carries those limits.
    std::size_t trailing = 0;
    char32_t value = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        value = lead & 0x0F;
        // E0 A0 80 is U+0800, the first value that needs three bytes; a lower second byte would
        // spell one that fits in two.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return kBad;
    }
    // With two bytes left, a two-byte sequence fits (2 > 1) but a three-byte one does not (2 <=
    // 2), so its lead counts as a bad byte.
    if (text.size() - at <= trailing) return kBad;
    for (std::size_t k = 1; k <= trailing; ++k) {
        const unsigned char next = byteAt(at + k);
        if (next < low || next > high) return kBad;
        low = 0x80;
        high = 0xBF;
        // Each step adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    return {value, static_cast<std::uint32_t>(trailing + 1)};
}

char32_t displayedCodePoint(char32_t value) {
    if (value < 0x20) return 0x2400 + value;
    if (value == 0x7F) return 0x2421;
    return value;
}

namespace {

// Decoding with the common ASCII case kept inline.
inline TCodePoint codePointAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {lead, 1};
    return decodeUtf8At(text, at);
}

}  // namespace

std::uint64_t TLineColumns::measure(std::string_view text, std::vector<TColumnMark>* marks) {
    const std::size_t n = text.size();
    std::size_t nextMark = std::numeric_limits<std::size_t>::max();
    if (marks) {
        marks->clear();
        if (n > kMarkStride) {
            marks->reserve(n / kMarkStride);
            nextMark = kMarkStride;
        }
    }
    std::uint64_t column = 0;
    std::size_t i = 0;
    while (i < n) {
        // A character may straddle the stride, so the mark goes to the first boundary at or after
        // it: a three-byte character at 4095 puts it at 4098, and the next is still due at 8192.
        if (i >= nextMark) {
            marks->push_back({i, column});
            nextMark = (i / kMarkStride + 1) * kMarkStride;
        }
        const TCodePoint cp = codePointAt(text, i);
        column = columnAfter(cp.value, column);
        i += cp.bytes;
    }
    return column;
}

TColumnMark TLineColumns::markBeforeColumn(std::uint64_t column) const {
    auto after =
        std::upper_bound(marks_.begin(), marks_.end(), column,
                         [](std::uint64_t c, const TColumnMark& mark) { return c < mark.column; });
    return after == marks_.begin() ? TColumnMark{0, 0} : *std::prev(after);
}

TColumnMark TLineColumns::markBeforeByte(std::uint64_t byte) const {
    auto after =
        std::upper_bound(marks_.begin(), marks_.end(), byte,
                         [](std::uint64_t b, const TColumnMark& mark) { return b < mark.byte; });
    return after == marks_.begin() ? TColumnMark{0, 0} : *std::prev(after);
}

TColumnCell TLineColumns::cellAt(std::uint64_t column) const {
    const TColumnMark mark = markBeforeColumn(column);
    std::uint64_t i = mark.byte;
    std::uint64_t col = mark.column;
    while (i < text_.size()) {
        const TCodePoint cp = codePointAt(text_, i);
        const std::uint64_t next = columnAfter(cp.value, col);
        // A tab starting at column 3 ends at 8, so columns 3 to 7 all give that tab's cell.
        if (next > column) return {i, col, i + cp.bytes, next};
        col = next;
        i += cp.bytes;
    }
    return {i, col, i, col};
}

std::uint64_t TLineColumns::columnOfByte(std::uint64_t byte) const {
    const TColumnMark mark = markBeforeByte(byte);
    std::uint64_t i = mark.byte;
    std::uint64_t col = mark.column;
    while (i < byte && i < text_.size()) {
        const TCodePoint cp = codePointAt(text_, i);
        // A byte inside a character gives the column where that character starts.
        if (i + cp.bytes > byte) break;
        col = columnAfter(cp.value, col);
        i += cp.bytes;
    }
    return col;
}
