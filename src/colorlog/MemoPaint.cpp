// TMemo painting: only the rows the paint exposes, of long lines only the visible columns; the
// caret.
#include "colorlog/Memo.h"

#include "colorlog/MemoMath.h"

#include <QGlyphRun>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTimer>

#include <limits>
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

void TMemo::drawCells(QPainter& painter, std::string_view text, std::size_t byte,
                      std::uint64_t column, std::uint64_t toColumn, int baseline) const {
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
    std::size_t i = byte;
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

void TMemo::drawLineText(QPainter& painter, std::size_t line, std::uint64_t fromColumn,
                         std::uint64_t toColumn) const {
    const std::string_view text = store_.line(line);
    if (text.empty() || fromColumn >= toColumn) return;
    const TColumnCell start = columnsOf(line).cellAt(fromColumn);
    drawCells(painter, text, start.byte, start.column, toColumn, yOfLine(line) + ascent_);
}

void TMemo::drawTextAt(QPainter& painter, QPoint p, std::string_view text, const QColor& textColor,
                       const QColor& background, bool underline) const {
    if (text.empty()) return;
    // The cell at p fixes the column, and so where the text's tabs stop.
    const std::int64_t cellColumn =
        std::int64_t(firstColumn_) + memo_math::floorDiv(p.x(), charWidth_);
    const auto startColumn = static_cast<std::uint64_t>(std::max<std::int64_t>(0, cellColumn));
    std::uint64_t endColumn = startColumn;
    for (std::size_t i = 0; i < text.size();) {
        const TCodePoint cp = decodeUtf8At(text, i);
        i += cp.bytes;
        endColumn = columnAfter(cp.value, endColumn);
    }
    const int left = xOfColumn(startColumn);
    const int right = xOfColumn(endColumn);
    painter.save();
    painter.fillRect(QRect(left, p.y(), right - left, rowHeight_), background);
    // The row's band, as the memo clips its own rows.
    painter.setClipRect(QRect(0, p.y(), viewport()->width(), rowHeight_), Qt::IntersectClip);
    painter.setFont(font());
    painter.setPen(textColor);
    drawCells(painter, text, 0, startColumn, std::numeric_limits<std::uint64_t>::max(),
              p.y() + ascent_);
    if (underline)
        painter.fillRect(QRect(left, p.y() + ascent_ + underlineY_, right - left, underlineWidth_),
                         textColor);
    painter.restore();
}

void TMemo::updateRows(std::int64_t firstLine, std::int64_t lastLine) {
    if (!viewShown_ || lastLine < firstLine) return;
    // The partial row at the bottom counts: it shows part of a line.
    const int rows = (viewport()->height() + rowHeight_ - 1) / rowHeight_;
    const std::int64_t top = std::max<std::int64_t>(firstLine, firstLine_);
    const std::int64_t bottom =
        std::min<std::int64_t>(lastLine, std::int64_t(firstLine_) + rows - 1);
    if (top > bottom) return;
    viewport()->update(QRect(0, static_cast<int>(top - firstLine_) * rowHeight_,
                             viewport()->width(), static_cast<int>(bottom - top + 1) * rowHeight_));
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
// depending on when paints happened to come. Only each row's text and margin is
// filled here; the rest of the row is blanked after a subclass has painted.
void TMemo::paintEvent(QPaintEvent* event) {
    trimMarks();
    QPainter painter(viewport());
    const QRect area = event->rect();
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    const QBrush base = palette().brush(QPalette::Base);

    const std::size_t lines = paintedLineCount();
    const auto top = static_cast<std::size_t>(firstLine_);
    const auto firstRow = static_cast<std::size_t>(std::max(0, area.top() / rowHeight_));
    const auto lastRow = static_cast<std::size_t>(std::max(0, area.bottom() / rowHeight_));
    const auto leftColumn = static_cast<std::uint64_t>(firstColumn_);
    const std::uint64_t rightColumn = leftColumn + visibleColumnCount() + 1;
    for (std::size_t row = firstRow; row <= lastRow && top + row < lines; ++row) {
        // A glyph taller than the row, or wider than its cell at the end of the line,
        // must not reach where a scroll or a repaint of the neighbours assumes blank.
        const QRect band(0, static_cast<int>(row) * rowHeight_, inkRight(top + row), rowHeight_);
        painter.setClipRect(band);
        painter.fillRect(band & area, base);
        drawLineText(painter, top + row, leftColumn, rightColumn);
    }
    painter.setClipping(false);

    if (hasSelection())
        paintRange(painter, area, selectionStart(), selectionEnd(),
                   palette().color(QPalette::HighlightedText),
                   palette().brush(QPalette::Highlight));
}

bool TMemo::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::Paint) return QAbstractScrollArea::viewportEvent(event);
    // The scroll area hands the paint to paintEvent(), a subclass's included.
    const bool handled = QAbstractScrollArea::viewportEvent(event);
    paintOverText(static_cast<QPaintEvent*>(event));
    return handled;
}

void TMemo::paintOverText(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    const QBrush base = palette().brush(QPalette::Base);
    const std::size_t lines = paintedLineCount();
    const auto top = static_cast<std::size_t>(firstLine_);
    const int firstRow = std::max(0, area.top() / rowHeight_);
    const int lastRow = std::max(0, area.bottom() / rowHeight_);
    for (int row = firstRow; row <= lastRow; ++row) {
        const std::size_t line = top + static_cast<std::size_t>(row);
        const int ink = line < lines ? inkRight(line) : 0;
        const QRect blank(ink, row * rowHeight_, area.right() + 1 - ink, rowHeight_);
        if (!(blank & area).isEmpty()) painter.fillRect(blank & area, base);
    }
    if (caretShown()) {
        const QRect caret = caretRect();
        if (caret.intersects(area)) painter.fillRect(caret, palette().brush(QPalette::Text));
    }
}

bool TMemo::caretShown() const {
    return !readOnly_ && hasFocus() && caretHides_ == 0 && blinkOn_ &&
           store_.lineFromChar(caret_) < std::max<std::size_t>(paintedLineCount(), 1);
}

QRect TMemo::caretRect() const {
    return {posFromChar(caret_), QSize(1, rowHeight_)};
}

void TMemo::updateCaret() {
    if (viewShown_) viewport()->update(caretRect());
}

void TMemo::restartBlink() {
    // A caret that just moved is shown at once, and blinks only while it has
    // focus in a view someone sees: a blink nobody sees still wakes the program.
    blinkOn_ = true;
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    if (!readOnly_ && viewShown_ && isVisible() && hasFocus() && flashTime > 0)
        blinkTimer_->start(flashTime / 2);
    else
        blinkTimer_->stop();
    updateCaret();
}

void TMemo::hideCaret() {
    if (caretHides_++ == 0) updateCaret();
}

void TMemo::showCaret() {
    if (caretHides_ > 0 && --caretHides_ == 0) updateCaret();
}
