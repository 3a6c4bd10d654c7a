// Log view and text control over a TTextStore: lazy layout, follow-the-end, caret, editing.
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

#include "colorlog/LineColumns.h"
#include "colorlog/TextStore.h"

class QAction;
class QMenu;
class QTimer;

// Appending only stores the line. One zero-delay timer then measures however many
// lines arrived meanwhile and brings the scroll bars and the picture up to date:
// while the view follows the end, the pixels already shown move up and only the
// rows of the new lines are painted, as a terminal does; a view scrolled away from
// the end paints nothing at all. An edit is brought up to date at once, painting
// the rows of the lines it changed (and below them, when it changed their number).
//
// The picture is a function of the view's state alone (first line and column, the
// lines synced so far, selection, caret, focus): each row paints inside its own
// band, so any part of the viewport may be repainted on its own and still match a
// full repaint. Right of a line's text plus a margin a row is always blank, which
// is what lets a scroll move only the pixels left of it.
//
// Positions are char indexes of the store (bytes, CR LF between lines). Columns are
// display cells: one per decoded character, tabs to multiples of eight. Both scroll
// bars are always shown: the view does not hide them as the range changes.
//
// Editable, the keys move the caret and the view keeps it in sight; read-only, the
// caret is gone and the keys scroll the view, as a read-only Qt text view does.
class TMemo : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TMemo(QWidget* parent = nullptr);
    ~TMemo() override;

    void appendLine(std::string_view bytes);
    void clear();
    const TTextStore& store() const { return store_; }

    // The questions of the old edit control, over 64-bit char indexes. Where that
    // control took -1 for "the caret's line" or "the selection", so do these.
    // An empty text has no line.
    std::int64_t lineCount() const { return static_cast<std::int64_t>(store_.lineCount()); }
    // As last laid out; appended lines show up after the next turn of the event loop.
    std::int64_t firstVisibleLine() const { return firstLine_; }
    // First char of `line`, -1 when there is no such line; an empty text has its
    // line 0 at 0.
    std::int64_t lineIndex(std::int64_t line) const;
    // Length of the line holding `ch`, line break excluded; 0 past the end.
    std::int64_t lineLength(std::int64_t ch) const;
    std::int64_t lineFromChar(std::int64_t ch) const;
    // Top-left of the cell of char `ch`, in viewport coordinates, anywhere in the
    // int range; for ch == textLength() the cell after the last char.
    QPoint posFromChar(std::int64_t ch) const;
    struct TCharAt {
        std::int64_t index;
        std::int64_t line;
    };
    // Char boundary nearest to `p` (viewport coordinates), and its line.
    TCharAt charFromPos(QPoint p) const;
    // With CR LF between lines.
    std::string textRange(std::int64_t from, std::int64_t to) const {
        return store_.textRange(from, to);
    }
    std::int64_t textLength() const { return store_.textLength(); }
    // Whether Tab types a tab; if not, it moves the focus as everywhere in Qt.
    bool WantTabs() const { return wantTabs_; }
    void setWantTabs(bool want) { wantTabs_ = want; }
    bool ReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly);
    int rowHeight() const { return rowHeight_; }
    int charWidth() const { return charWidth_; }
    // Counted as the platform's caret calls: n hides take n shows to show it again.
    void hideCaret();
    void showCaret();

    int firstVisibleColumn() const { return firstColumn_; }
    // Rows and columns that fit entirely.
    int visibleRowCount() const;
    int visibleColumnCount() const;
    // True while the view sits at the bottom and keeps the newest line in view.
    bool followsEnd() const { return follow_; }
    void scrollToEnd();
    // A view nobody sees (the log of console mode) can be switched off: appended
    // lines are then only stored, with no timer, scroll bar, paint or Change(),
    // until it is switched on again and catches up once.
    void setViewShown(bool shown);
    bool viewShown() const { return viewShown_; }

    std::int64_t caretPosition() const { return caret_; }
    // Drops the selection and puts the caret at `pos`, clamped to the text.
    void setCaretPosition(std::int64_t pos) { setSelection(pos, pos); }
    std::int64_t selectionStart() const { return std::min(anchor_, caret_); }
    std::int64_t selectionEnd() const { return std::max(anchor_, caret_); }
    bool hasSelection() const { return anchor_ != caret_; }
    // The caret ends at `caret`; both are clamped to the text.
    void setSelection(std::int64_t anchor, std::int64_t caret);
    void selectAll();
    // Scrolls the caret into view as a move by key does, lines appended since
    // the last sync included: a find puts its match in sight this way.
    void scrollToCaret();
    // Selected bytes exactly as stored, lines joined by "\n".
    std::string selectedText() const;
    // Puts `bytes` in place of the selected chars as typing does, even when
    // read-only: the program writes where the user may not.
    void replaceSelection(std::string_view bytes);
    // The clipboard holds UTF-8: the selection goes out decoded, and a paste
    // inserts the clipboard's text encoded.
    void copy();
    void cut();
    void paste();

    // Actions of `menu` are shown after the memo's own in its context menu; the
    // memo does not own it.
    void setExtraMenu(QMenu* menu);
    QMenu* extraMenu() const;
    // Shown after the memo's own items and before the extra menu's, as items
    // of the log itself ("Save log…"); the memo does not own them.
    void addContextAction(QAction* action);

signals:
    void selectionChanged();
    // With Change(), after every change of the text.
    void textChanged();

protected:
    // Called once after every change of the text (each appended line, each edit),
    // once the store and the view's own state are up to date; for an appended line
    // that means the sync is scheduled, not done. Changes made while the view is
    // switched off are announced by one call when it is switched on.
    virtual void Change();

    // Draws `text`, the bytes of one display row, as the memo draws its own: from the
    // cell whose top-left is `p`, each character in its cell of the memo's column
    // grid (tabs to the memo's stops), every cell first filled with `background`.
    void drawTextAt(QPainter& painter, QPoint p, std::string_view text, const QColor& textColor,
                    const QColor& background, bool underline) const;
    // Repaints the rows of lines [firstLine, lastLine] that are on screen.
    void updateRows(std::int64_t firstLine, std::int64_t lastLine);
    // Fills the cells of chars [from, to) that are on screen and in the rows `area`
    // touches with `background` and redraws their text in `text`; a covered line
    // break shows as one extra cell.
    void paintRange(QPainter& painter, const QRect& area, std::int64_t from, std::int64_t to,
                    const QColor& text, const QBrush& background) const;
    std::unique_ptr<QMenu> createContextMenu();

    // A subclass colouring the text calls this first, then paints on the viewport
    // inside the event's rectangle. The memo then blanks what lies right of each
    // line's text and its margin, so that scrolling by moving pixels stays right,
    // and draws the caret over everything.
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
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
    void applyScrollRanges();
    void syncScrollBars(TRepaint repaint);
    void syncIfPending();
    // Lines the picture holds: later ones are stored but not yet synced.
    std::size_t paintedLineCount() const { return std::min(shownLines_, store_.lineCount()); }
    void notifyChange();

    // Editing (MemoEdit.cpp).
    void replaceRange(std::int64_t from, std::int64_t to, std::string_view bytes);
    void afterEdit(const TTextStore::TEdit& edit);
    void ensureCaretVisible();
    void repaintSelectionChange(std::int64_t oldAnchor, std::int64_t oldCaret);

    // Caret moves (MemoInput.cpp).
    void moveCaret(std::int64_t pos, bool keepAnchor);
    bool moveByKey(const QKeyEvent* event);
    bool editByKey(QKeyEvent* event);
    void scrollByKey(QKeyEvent* event);
    std::int64_t nextPosition(std::int64_t pos) const;
    std::int64_t previousPosition(std::int64_t pos) const;
    std::int64_t wordEdge(std::int64_t pos, bool forward) const;
    std::int64_t positionAtColumn(std::size_t line, std::uint64_t column) const;
    std::uint64_t columnOf(std::int64_t pos) const;
    void autoScroll();

    // The caret (MemoPaint.cpp).
    bool caretShown() const;
    QRect caretRect() const;
    void updateCaret();
    void restartBlink();

    TLineColumns columnsOf(std::size_t line) const;
    void trimMarks() const;
    int xOfColumn(std::uint64_t column) const;
    int yOfLine(std::size_t line) const;
    // Viewport x from which the row of `line` is never inked: its text, selection
    // and caret stay left of it, and painting is clipped to it.
    int inkRight(std::size_t line) const;
    // Draws the characters of `text` from byte `byte`, at column `column`, that touch
    // columns up to `toColumn`, on the row whose baseline is `baseline`.
    void drawCells(QPainter& painter, std::string_view text, std::size_t byte, std::uint64_t column,
                   std::uint64_t toColumn, int baseline) const;
    // Draws the characters of `line` that touch columns [fromColumn, toColumn) with
    // the painter's current pen.
    void drawLineText(QPainter& painter, std::size_t line, std::uint64_t fromColumn,
                      std::uint64_t toColumn) const;
    void paintOverText(QPaintEvent* event);

    TTextStore store_;
    // Column marks of long lines, by line number, made when first needed; a cache,
    // so that an edit renumbers a bounded few and never a list of all long lines.
    mutable std::unordered_map<std::size_t, std::vector<TColumnMark>> marks_;
    // Widest line in columns since the last clear(): shrinking it when the widest
    // line is erased would take a look at every line.
    std::uint64_t maxColumns_ = 0;
    std::size_t measuredLines_ = 0;
    std::size_t shownLines_ = 0;

    int firstLine_ = 0;
    int firstColumn_ = 0;
    bool follow_ = true;
    bool viewShown_ = true;
    bool changedWhileHidden_ = false;
    bool pending_ = false;
    bool syncing_ = false;
    bool selecting_ = false;
    bool wantTabs_ = false;
    bool readOnly_ = false;
    std::int64_t anchor_ = 0;
    std::int64_t caret_ = 0;
    // Column Up, Down and the page keys aim at, kept across lines too short for it.
    std::int64_t goalColumn_ = -1;
    int caretHides_ = 0;
    bool blinkOn_ = true;
    QPoint lastMousePos_;

    QTimer* syncTimer_;
    QTimer* autoScrollTimer_;
    QTimer* blinkTimer_;
    QPointer<QMenu> extraMenu_;
    std::vector<QPointer<QAction>> contextActions_;

    // Glyphs of printable ASCII in the font's primary face, 0 for the rest and for
    // all of a proportional font.
    QRawFont rawFont_;
    std::array<quint32, 128> asciiGlyphs_{};
    int rowHeight_ = 1;
    int charWidth_ = 1;
    int ascent_ = 0;
    int underlineY_ = 1;
    int underlineWidth_ = 1;
    bool fixedPitch_ = true;
};
