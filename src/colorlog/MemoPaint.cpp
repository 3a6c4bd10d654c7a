// TMemo painting: visible rows only, and of long lines only the visible columns.
#include "colorlog/Memo.h"

#include <QPaintEvent>
#include <QPainter>

void TMemo::drawLineText(QPainter& painter, std::size_t line, std::uint64_t fromColumn,
                         std::uint64_t toColumn) const {
    const std::string_view text = store_.line(line);
    if (text.empty() || fromColumn >= toColumn) return;
    const int baseline = yOfLine(line) + ascent_;
    const TColumnCell start = columnsOf(line).cellAt(fromColumn);

    // Printable ASCII goes out in runs, one call each; anything else is drawn on its
    // own at its cell so that a glyph of another width cannot shift the rest of the row.
    QString run;
    std::uint64_t runColumn = 0;
    const auto flushRun = [&] {
        if (run.isEmpty()) return;
        painter.drawText(QPoint(xOfColumn(runColumn), baseline), run);
        run.clear();
    };
    std::uint64_t i = start.byte;
    std::uint64_t column = start.column;
    while (i < text.size() && column < toColumn) {
        const TCodePoint cp = decodeUtf8At(text, i);
        i += cp.bytes;
        if (cp.value == U'\t') {
            flushRun();
            column = columnAfter(cp.value, column);
            continue;
        }
        const char32_t shown = displayedCodePoint(cp.value);
        if (fixedPitch_ && shown < 0x80) {
            if (run.isEmpty()) runColumn = column;
            run.append(QChar(static_cast<char16_t>(shown)));
        } else {
            flushRun();
            if (shown != U' ')
                painter.drawText(QPoint(xOfColumn(column), baseline), QString::fromUcs4(&shown, 1));
        }
        ++column;
    }
    flushRun();
}

void TMemo::paintRange(QPainter& painter, std::int64_t from, std::int64_t to, const QColor& text,
                       const QBrush& background) const {
    const std::size_t lines = store_.lineCount();
    from = std::max<std::int64_t>(from, 0);
    to = std::min(to, store_.textLength());
    if (lines == 0 || from >= to) return;

    const auto top = static_cast<std::size_t>(firstLine_);
    const std::size_t bottom =
        std::min(lines - 1, top + static_cast<std::size_t>(visibleRowCount()));
    const std::size_t first = std::max(store_.lineFromChar(from), top);
    const std::size_t last = std::min(store_.lineFromChar(to - 1), bottom);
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

void TMemo::paintEvent(QPaintEvent* event) {
    syncIfPending();
    QPainter painter(viewport());
    const QRect area = event->rect();
    painter.fillRect(area, palette().brush(QPalette::Base));
    painter.setFont(drawFont_);
    painter.setPen(palette().color(QPalette::Text));

    const std::size_t lines = store_.lineCount();
    const auto top = static_cast<std::size_t>(firstLine_);
    const auto firstRow = static_cast<std::size_t>(std::max(0, area.top() / rowHeight_));
    const auto lastRow = static_cast<std::size_t>(std::max(0, area.bottom() / rowHeight_));
    const auto leftColumn = static_cast<std::uint64_t>(firstColumn_);
    const std::uint64_t rightColumn = leftColumn + visibleColumnCount() + 1;
    for (std::size_t row = firstRow; row <= lastRow && top + row < lines; ++row)
        drawLineText(painter, top + row, leftColumn, rightColumn);

    if (hasSelection())
        paintRange(painter, selectionStart(), selectionEnd(),
                   palette().color(QPalette::HighlightedText),
                   palette().brush(QPalette::Highlight));

    if (hasFocus()) {
        const QPoint caret = posFromChar(caret_);
        painter.fillRect(QRect(caret.x(), caret.y(), 1, rowHeight_),
                         palette().brush(QPalette::Text));
    }
}
