// Read-only log view drawing a TTextStore: lazy layout, follow-the-end, selection, copy.
#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QPointer>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "colorlog/MemoColumns.h"
#include "colorlog/TextStore.h"

class QMenu;
class QTimer;

// Appending never lays out or repaints: it marks the view stale, and one
// zero-delay timer (or the next paint) brings the scroll bars and the picture up
// to date for however many lines arrived meanwhile.
//
// Positions are char indexes of the store (bytes, CR LF between lines). Columns are
// display cells: one per decoded character, tabs to multiples of eight. Both scroll
// bars are always shown: the view does not hide them as the range changes.
class TMemo : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TMemo(QWidget* parent = nullptr);
    ~TMemo() override;

    void appendLine(std::string_view bytes);
    void clear();
    const TTextStore& store() const { return store_; }

    // As last laid out; appended lines show up after the next turn of the event loop.
    int firstVisibleLine() const { return firstLine_; }
    int firstVisibleColumn() const { return firstColumn_; }
    // Rows and columns that fit entirely.
    int visibleRowCount() const;
    int visibleColumnCount() const;
    // True while the view sits at the bottom and keeps the newest line in view.
    bool followsEnd() const { return follow_; }
    void scrollToEnd();

    std::int64_t caretPosition() const { return caret_; }
    std::int64_t selectionStart() const { return std::min(anchor_, caret_); }
    std::int64_t selectionEnd() const { return std::max(anchor_, caret_); }
    bool hasSelection() const { return anchor_ != caret_; }
    // The caret ends at `caret`; both are clamped to the text.
    void setSelection(std::int64_t anchor, std::int64_t caret);
    void selectAll();
    // Selected bytes exactly as stored, lines joined by "\n".
    std::string selectedText() const;
    // Puts the selection on the clipboard, decoded as UTF-8.
    void copy();

    // Actions of `menu` are shown after the memo's own in its context menu; the
    // memo does not own it.
    void setExtraMenu(QMenu* menu);
    QMenu* extraMenu() const;

signals:
    void selectionChanged();

protected:
    int rowHeight() const { return rowHeight_; }
    int charWidth() const { return charWidth_; }
    // Top-left of the cell of char `ch`, in viewport coordinates.
    QPoint posFromChar(std::int64_t ch) const;
    // Char boundary nearest to `pos` (viewport coordinates).
    std::int64_t charFromPos(QPoint pos) const;
    // Fills the cells of chars [from, to) that are on screen with `background` and
    // redraws their text in `text`; a covered line break shows as one extra cell.
    // Subclasses colouring the log call it from their paintEvent after the base.
    void paintRange(QPainter& painter, std::int64_t from, std::int64_t to, const QColor& text,
                    const QBrush& background) const;
    std::unique_ptr<QMenu> createContextMenu();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void updateMetrics();
    void scheduleSync();
    void syncScrollBars(bool repaint);
    void syncIfPending();
    void moveCaret(std::int64_t pos, bool keepAnchor);
    void autoScroll();
    TLineColumns columnsOf(std::size_t line) const;
    int xOfColumn(std::uint64_t column) const;
    int yOfLine(std::size_t line) const;
    // Draws the characters of `line` that touch columns [fromColumn, toColumn) with
    // the painter's current pen.
    void drawLineText(QPainter& painter, std::size_t line, std::uint64_t fromColumn,
                      std::uint64_t toColumn) const;

    TTextStore store_;
    // Column marks of lines longer than one mark stride, by line number.
    std::unordered_map<std::size_t, std::vector<TColumnMark>> marks_;
    std::uint64_t maxColumns_ = 0;

    int firstLine_ = 0;
    int firstColumn_ = 0;
    bool follow_ = true;
    bool pending_ = false;
    bool syncing_ = false;
    bool selecting_ = false;
    std::int64_t anchor_ = 0;
    std::int64_t caret_ = 0;
    QPoint lastMousePos_;

    QTimer* syncTimer_;
    QTimer* autoScrollTimer_;
    QPointer<QMenu> extraMenu_;

    QFont drawFont_;
    int rowHeight_ = 1;
    int charWidth_ = 1;
    int ascent_ = 0;
    bool fixedPitch_ = true;
};
