// Read-only log view drawing a TTextStore: lazy layout, follow-the-end, selection, copy.
#pragma once

#include <QAbstractScrollArea>
#include <QPointer>
#include <QRawFont>

#include <algorithm>
#include <array>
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

// Appending only stores the line. One zero-delay timer then measures however many
// lines arrived meanwhile and brings the scroll bars and the picture up to date:
// while the view follows the end, the pixels already shown move up and only the
// rows of the new lines are painted, as a terminal does; a view scrolled away from
// the end paints nothing at all.
//
// The picture is a function of the view's state alone (first line and column, the
// lines synced so far, selection, caret, focus): each row paints inside its own
// band, so any part of the viewport may be repainted on its own and still match a
// full repaint.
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
    // A view nobody sees (the log of console mode) can be switched off: appended
    // lines are then only stored, with no timer, scroll bar or paint, until it is
    // switched on again and catches up once.
    void setViewShown(bool shown);
    bool viewShown() const { return viewShown_; }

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
    // Fills the cells of chars [from, to) that are on screen and in the rows `area`
    // touches with `background` and redraws their text in `text`; a covered line
    // break shows as one extra cell. Subclasses colouring the log call it from their
    // paintEvent after the base, with the event's rectangle. They must not ink past
    // that extra cell: a scroll moves only the pixels a little right of the text.
    void paintRange(QPainter& painter, const QRect& area, std::int64_t from, std::int64_t to,
                    const QColor& text, const QBrush& background) const;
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
    // How a sync brings the picture in step with the new state.
    enum class TRepaint {
        Changes,     // move the pixels shown and mark what they cannot provide
        ChangesNow,  // the same, painted before returning: the line shows this turn
        All,
    };

    void updateMetrics();
    void scheduleSync();
    void measureNewLines();
    void syncScrollBars(TRepaint repaint);
    void syncIfPending();
    // Lines the picture holds: later ones are stored but not yet synced.
    std::size_t paintedLineCount() const { return std::min(shownLines_, store_.lineCount()); }
    void moveCaret(std::int64_t pos, bool keepAnchor);
    void autoScroll();
    TLineColumns columnsOf(std::size_t line) const;
    int xOfColumn(std::uint64_t column) const;
    int yOfLine(std::size_t line) const;
    // Viewport x from which the row of `line` is never inked: its text, selection
    // and caret stay left of it, and painting is clipped to it.
    int inkRight(std::size_t line) const;
    // Draws the characters of `line` that touch columns [fromColumn, toColumn) with
    // the painter's current pen.
    void drawLineText(QPainter& painter, std::size_t line, std::uint64_t fromColumn,
                      std::uint64_t toColumn) const;

    TTextStore store_;
    // Column marks of lines longer than one mark stride, by line number.
    std::unordered_map<std::size_t, std::vector<TColumnMark>> marks_;
    std::uint64_t maxColumns_ = 0;
    std::size_t measuredLines_ = 0;
    std::size_t shownLines_ = 0;

    int firstLine_ = 0;
    int firstColumn_ = 0;
    bool follow_ = true;
    bool viewShown_ = true;
    bool pending_ = false;
    bool syncing_ = false;
    bool selecting_ = false;
    std::int64_t anchor_ = 0;
    std::int64_t caret_ = 0;
    QPoint lastMousePos_;

    QTimer* syncTimer_;
    QTimer* autoScrollTimer_;
    QPointer<QMenu> extraMenu_;

    // Glyphs of printable ASCII in the font's primary face, 0 for the rest and for
    // all of a proportional font.
    QRawFont rawFont_;
    std::array<quint32, 128> asciiGlyphs_{};
    int rowHeight_ = 1;
    int charWidth_ = 1;
    int ascent_ = 0;
    bool fixedPitch_ = true;
};
