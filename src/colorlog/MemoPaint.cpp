// TMemo painting: only the rows the paint exposes, and of long lines only the visible columns.
#include "colorlog/Memo.h"

#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>

#include <vector>

namespace {

// Room past a line's last column for a glyph wider than its cell (CJK, emoji) and
// the selected line break.
constexpr std::uint64_t kInkMarginColumns = 3;

}  // namespace

int TMemo::inkRight(std::size_t line) const {
    const std::string_view text = store_.line(line);
    const std::uint64_t width = columnsOf(line).columnOfByte(text.size());
    return std::clamp(xOfColumn(width + kInkMarginColumns), 0, viewport()->width());
}

void TMemo::drawLineText(QPainter& painter, std::size_t line, std::uint64_t fromColumn,
                         std::uint64_t toColumn) const {
    const std::string_view text = store_.line(line);
    if (text.empty() || fromColumn >= toColumn) return;
    const int baseline = yOfLine(line) + ascent_;
    const TColumnCell start = columnsOf(line).cellAt(fromColumn);

    // Printable ASCII is placed glyph by glyph on the column grid and goes out in
    // one call, with no shaping to pay for; anything else is drawn on its own at its
    // cell so that a glyph of another width cannot shift the rest of the row.
    std::vector<quint32> glyphs;
    std::vector<QPointF> positions;
    const auto flushRun = [&] {
        if (glyphs.empty()) return;
        QGlyphRun run;
        run.setRawFont(rawFont_);
        run.setRawData(glyphs.data(), positions.data(), static_cast<int>(glyphs.size()));
        painter.drawGlyphRun(QPointF(), run);
        glyphs.clear();
        positions.clear();
    };
    std::uint64_t i = start.byte;
    std::uint64_t column = start.column;
    while (i < text.size() && column < toColumn) {
        const TCodePoint cp = decodeUtf8At(text, i);
        i += cp.bytes;
        if (cp.value == U'\t') {
            column = columnAfter(cp.value, column);
            continue;
        }
        const char32_t shown = displayedCodePoint(cp.value);
        const quint32 glyph = shown < asciiGlyphs_.size() ? asciiGlyphs_[shown] : 0;
        if (glyph != 0) {
            glyphs.push_back(glyph);
            positions.emplace_back(xOfColumn(column), baseline);
        } else if (shown != U' ') {
            flushRun();
            painter.drawText(QPoint(xOfColumn(column), baseline), QString::fromUcs4(&shown, 1));
        }
        ++column;
    }
    flushRun();
}

void TMemo::paintRange(QPainter& painter, const QRect& area, std::int64_t from, std::int64_t to,
                       const QColor& text, const QBrush& background) const {
    const std::size_t lines = paintedLineCount();
    from = std::max<std::int64_t>(from, 0);
    to = std::min(to, store_.textLength());
    const QRect rows = area & viewport()->rect();
    if (lines == 0 || from >= to || rows.isEmpty()) return;

    const auto top = static_cast<std::size_t>(firstLine_);
    const std::size_t firstRow = top + static_cast<std::size_t>(rows.top() / rowHeight_);
    const std::size_t lastRow = top + static_cast<std::size_t>(rows.bottom() / rowHeight_);
    if (firstRow >= lines) return;
    const std::size_t first = std::max(store_.lineFromChar(from), firstRow);
    const std::size_t last = std::min({store_.lineFromChar(to - 1), lastRow, lines - 1});
    const auto leftColumn = static_cast<std::uint64_t>(firstColumn_);
    const std::uint64_t rightColumn = leftColumn + visibleColumnCount() + 1;

    painter.save();
    painter.setPen(text);
    for (std::size_t line = first; line <= last; ++line) {
        const std::int64_t start = store_.lineIndex(line);
        const auto length = static_cast<std::int64_t>(store_.lineLength(line));
        const auto a =
            static_cast<std::uint64_t>(std::clamp<std::int64_t>(from - start, 0, length));
        const auto b = static_cast<std::uint64_t>(std::clamp<std::int64_t>(to - start, 0, length));
        const TLineColumns columns = columnsOf(line);
        const std::uint64_t fromColumn = std::max(columns.columnOfByte(a), leftColumn);
        std::uint64_t toColumn = columns.columnOfByte(b);
        if (to > start + length) ++toColumn;
        toColumn = std::min(toColumn, rightColumn);
        if (fromColumn >= toColumn) continue;

        const QRect cells(QPoint(xOfColumn(fromColumn), yOfLine(line)),
                          QPoint(xOfColumn(toColumn) - 1, yOfLine(line) + rowHeight_ - 1));
        painter.fillRect(cells, background);
        painter.save();
        painter.setClipRect(cells, Qt::IntersectClip);
        drawLineText(painter, line, fromColumn, toColumn);
        painter.restore();
    }
    painter.restore();
}

// Paints the state as last synced: lines stored since then wait for the sync, which
// knows which rows they land on. Painting them here would leave the picture
// depending on when paints happened to come.
void TMemo::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    painter.fillRect(area, palette().brush(QPalette::Base));
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));

    const std::size_t lines = paintedLineCount();
    const auto top = static_cast<std::size_t>(firstLine_);
    const auto firstRow = static_cast<std::size_t>(std::max(0, area.top() / rowHeight_));
    const auto lastRow = static_cast<std::size_t>(std::max(0, area.bottom() / rowHeight_));
    const auto leftColumn = static_cast<std::uint64_t>(firstColumn_);
    const std::uint64_t rightColumn = leftColumn + visibleColumnCount() + 1;
    for (std::size_t row = firstRow; row <= lastRow && top + row < lines; ++row) {
        // A glyph taller than the row, or wider than its cell at the end of the line,
        // must not reach where a scroll or a repaint of the neighbours assumes blank.
        painter.setClipRect(
            QRect(0, static_cast<int>(row) * rowHeight_, inkRight(top + row), rowHeight_));
        drawLineText(painter, top + row, leftColumn, rightColumn);
    }
    painter.setClipping(false);

    if (hasSelection())
        paintRange(painter, area, selectionStart(), selectionEnd(),
                   palette().color(QPalette::HighlightedText),
                   palette().brush(QPalette::Highlight));

    if (hasFocus() && store_.lineFromChar(caret_) < std::max<std::size_t>(lines, 1)) {
        const QPoint at = posFromChar(caret_);
        const QRect caret(at.x(), at.y(), 1, rowHeight_);
        if (caret.intersects(area)) painter.fillRect(caret, palette().brush(QPalette::Text));
    }
}
