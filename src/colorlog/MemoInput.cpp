// TMemo input: caret moves by key, typing and the editing keys, mouse, focus and input methods.
#include "colorlog/Memo.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

namespace {

// Turns the memo's key, mouse, focus and input method events into caret moves, selections,
// scrolling and edits. Positions are byte offsets into the text in store_, line breaks included,
// and the helpers at the top step through them by character, word or column. Caret moves end in
// setSelection() and edits in replaceRange(). A key is offered first to the copy and select-all
// shortcuts, then to scrolling if the memo is read-only, otherwise to cut, paste, moveByKey() and
// editByKey() in that order. Two pieces of state span events: goalColumn_, negative when no column
// is being aimed at, and selecting_, which ties a mouse press to the moves, timer ticks and
// release after it.
enum class TCharClass { Space, Word, Other };

// Judges a single byte, so the word scans need no decoding. In UTF-8 "é" is the bytes C3 A9, both
// of class Word, so a run never ends between them.
TCharClass classOf(char c) {
    // Plain char may be signed: C3 would then be -61 and fail the test against 0x80.
    const auto byte = static_cast<unsigned char>(c);
    if (c == ' ' || c == '\t') return TCharClass::Space;
    // Bytes of multi-byte characters count as letters: words of any script hold together.
    if (byte >= 0x80 || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
        (c >= 'A' && c <= 'Z'))
        return TCharClass::Word;
    return TCharClass::Other;
}

// Text a key types: printable characters, not the control codes Ctrl+letter gives.
bool typesText(const QKeyEvent* event) {
    const QString text = event->text();
    if (text.isEmpty()) return false;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // AltGr arrives as Ctrl+Alt on some systems and types characters.
    if ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier)) return false;
    const QChar first = text.front();
    // isPrint() rejects private use characters and lone surrogates, so both get a test of their
    // own. A character beyond U+FFFF comes as two UTF-16 units and is accepted only as a proper
    // pair.
    return first.isPrint() || first.category() == QChar::Other_PrivateUse ||
           (first.isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate());
}

}  // namespace

std::uint64_t TMemo::columnOf(std::int64_t pos) const {
    const std::size_t line = store_.lineFromChar(pos);
    // A position inside the line break counts as the end of the text: in a line of 5 bytes, offset
    // 6 gives the column of offset 5.
    const std::int64_t offset = std::clamp<std::int64_t>(
        pos - store_.lineIndex(line), 0, static_cast<std::int64_t>(store_.lineLength(line)));
    return columnsOf(line).columnOfByte(static_cast<std::uint64_t>(offset));
}

// The inverse of columnOf(), for clicks on the column grid and moves between lines. With a tab
// over columns 4 to 8, column 5 gives 2 * 1 < 4 and stays before the tab, while column 6 gives 2 *
// 2 >= 4 and goes after it. A cell one column wide yields its own start.
std::int64_t TMemo::positionAtColumn(std::size_t line, std::uint64_t column) const {
    const TColumnCell cell = columnsOf(line).cellAt(column);
    std::uint64_t byte = cell.byte;
    // Inside a tab, the nearer of its two edges.
    if (cell.endByte > cell.byte && 2 * (column - cell.column) >= cell.endColumn - cell.column)
        byte = cell.endByte;
    return store_.lineIndex(line) + static_cast<std::int64_t>(byte);
}

// One character on; a line break, both its chars, is one step.
std::int64_t TMemo::nextPosition(std::int64_t pos) const {
    const std::size_t line = store_.lineFromChar(pos);
    const std::int64_t start = store_.lineIndex(line);
    const std::string_view text = store_.line(line);
    const std::int64_t offset = pos - start;
    if (offset < 0) return start;
    // Covers the end of the text and the place between the two chars of a break. If "ab" and its
    // break start at 10, both 12 and 13 lead to 14. On the last line the step ends at the text
    // length, so repeating it there changes nothing.
    if (offset >= static_cast<std::int64_t>(text.size()))
        return line + 1 < store_.lineCount() ? store_.lineIndex(line + 1) : store_.textLength();
    return pos + decodeUtf8At(text, static_cast<std::size_t>(offset)).bytes;
}

std::int64_t TMemo::previousPosition(std::int64_t pos) const {
    if (pos <= 0) return 0;
    const std::size_t line = store_.lineFromChar(pos);
    const std::int64_t start = store_.lineIndex(line);
    const std::string_view text = store_.line(line);
    const std::int64_t offset = pos - start;
    // From a line's start the step goes to the end of the text above, passing the whole break at
    // once.
    if (offset == 0)
        return line == 0 ? 0
                         : store_.lineIndex(line - 1) +
                               static_cast<std::int64_t>(store_.lineLength(line - 1));
    // Between the two chars of a break, back up to the end of the text, never to a place within
    // the break.
    if (offset > static_cast<std::int64_t>(text.size()))
        return start + static_cast<std::int64_t>(text.size());
    // The character ending here starts at most three bytes before its last; a
    // sequence that decodes to exactly that length is one, whatever came before it.
    for (std::int64_t back = std::min<std::int64_t>(4, offset); back >= 2; --back) {
        const auto at = static_cast<std::size_t>(offset - back);
        // For "a€", 1 + 3 bytes, at offset 4: four back decodes "a" with length 1, no match; three
        // back decodes "€" with length 3, so the result is offset 1.
        if (decodeUtf8At(text, at).bytes == back) return start + offset - back;
    }
    // No longer sequence ends here, so it is an ASCII character or a stray byte, and one byte is
    // the step.
    return pos - 1;
}

// Ctrl+Right stops at the start of the next word, Ctrl+Left at the start of this or
// the previous one; a line break is a stop of its own.
std::int64_t TMemo::wordEdge(std::int64_t pos, bool forward) const {
    const std::size_t line = store_.lineFromChar(pos);
    const std::int64_t start = store_.lineIndex(line);
    const std::string_view text = store_.line(line);
    auto offset = static_cast<std::size_t>(
        std::clamp<std::int64_t>(pos - start, 0, static_cast<std::int64_t>(text.size())));
    // In "foo  bar" from 0, the first loop passes "foo" to 3 and the second the blanks to 5.
    // Starting on a blank, only the second loop runs. Punctuation forms runs too: "a->b" stops at
    // 1 and at 3.
    if (forward) {
        if (offset >= text.size()) return nextPosition(pos);
        const TCharClass here = classOf(text[offset]);
        if (here != TCharClass::Space)
            while (offset < text.size() && classOf(text[offset]) == here) ++offset;
        while (offset < text.size() && classOf(text[offset]) == TCharClass::Space) ++offset;
    } else {
        // Blanks before the caret go first, then the run before them: in "foo  bar", 5 goes to 3
        // and then to 0.
        if (offset == 0) return previousPosition(pos);
        while (offset > 0 && classOf(text[offset - 1]) == TCharClass::Space) --offset;
        // Blanks may reach back to the line's start, which leaves no byte before the offset to
        // classify.
        if (offset > 0) {
            const TCharClass here = classOf(text[offset - 1]);
            while (offset > 0 && classOf(text[offset - 1]) == here) --offset;
        }
    }
    return start + static_cast<std::int64_t>(offset);
}

// Without keepAnchor both ends land on pos, which leaves an empty selection with the caret there.
void TMemo::moveCaret(std::int64_t pos, bool keepAnchor) {
    setSelection(keepAnchor ? anchor_ : pos, pos);
}

// When this returns false, Qt hands Tab on to keyPressEvent() instead of moving the focus.
bool TMemo::focusNextPrevChild(bool next) {
    // Tab is the memo's own to type while it wants tabs.
    if (wantTabs_ && !readOnly_) return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void TMemo::keyPressEvent(QKeyEvent* event) {
    // Copy and select all come before the read-only branch because they change no text and must
    // work in both modes.
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    // Lines may be stored and not yet synced to the view; settle that before the code below works
    // from the caret, the lines and the scroll position.
    syncIfPending();
    if (readOnly_) {
        scrollByKey(event);
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (!moveByKey(event) && !editByKey(event)) {
        // An ignored key event goes on to the parent widget, so shortcuts and keys the memo has no
        // use for still reach the window.
        event->ignore();
        return;
    }
    event->accept();
}

// Returns true for every key it claims, even when the caret has nowhere to go, so that the key
// reaches neither editByKey() nor the parent.
bool TMemo::moveByKey(const QKeyEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const std::size_t line = store_.lineFromChar(caret_);
    const std::int64_t lineStart = store_.lineIndex(line);
    // An empty store still counts as one line here, which keeps lastLine at 0 or more and the
    // clamp below valid.
    const auto lastLine =
        static_cast<std::int64_t>(std::max<std::size_t>(store_.lineCount(), 1)) - 1;
    // Up, Down and the page keys aim at one column however short the lines passed.
    const auto toLine = [&](std::int64_t target) {
        // The first vertical move fixes the goal and later ones reuse it. From column 40 through a
        // line of 10 columns, the caret stops at that line's end but returns to column 40 on the
        // next long line. The horizontal keys and the mouse reset the goal to -1.
        if (goalColumn_ < 0) goalColumn_ = static_cast<std::int64_t>(columnOf(caret_));
        const auto clamped =
            static_cast<std::size_t>(std::clamp<std::int64_t>(target, 0, lastLine));
        const std::int64_t goal = goalColumn_;
        moveCaret(positionAtColumn(clamped, static_cast<std::uint64_t>(goal)), shift);
        // Put back from the local copy, so that the goal outlasts the move whatever moveCaret()
        // does to it.
        goalColumn_ = goal;
    };
    switch (event->key()) {
        case Qt::Key_Left:
            goalColumn_ = -1;
            // Without Shift a selection collapses to its near edge, with no step beyond it; Ctrl
            // makes no difference in that case.
            if (hasSelection() && !shift)
                moveCaret(selectionStart(), false);
            else
                moveCaret(ctrl ? wordEdge(caret_, false) : previousPosition(caret_), shift);
            break;
        case Qt::Key_Right:
            goalColumn_ = -1;
            if (hasSelection() && !shift)
                moveCaret(selectionEnd(), false);
            else
                moveCaret(ctrl ? wordEdge(caret_, true) : nextPosition(caret_), shift);
            break;
        case Qt::Key_Up:
        case Qt::Key_Down: {
            const int step = event->key() == Qt::Key_Up ? -1 : 1;
            // Ctrl moves the view and leaves the caret, as in most editors.
            if (ctrl) {
                verticalScrollBar()->setValue(firstLine_ + step);
                // Returns ahead of ensureCaretVisible(), which would pull the view back to the
                // caret.
                return true;
            }
            // On the first or last line the key is used up and the selection stays as it is.
            if (std::int64_t(line) + step < 0 || std::int64_t(line) + step > lastLine) return true;
            toLine(std::int64_t(line) + step);
            break;
        }
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            // The view moves by a page and the caret with it, keeping its place on
            // screen, even where the caret was out of sight.
            const int rows = visibleRowCount();
            const int step = event->key() == Qt::Key_PageUp ? -rows : rows;
            verticalScrollBar()->setValue(firstLine_ + step);
            toLine(std::int64_t(line) + step);
            return true;
        }
        case Qt::Key_Home:
            goalColumn_ = -1;
            moveCaret(ctrl ? 0 : lineStart, shift);
            break;
        case Qt::Key_End:
            goalColumn_ = -1;
            moveCaret(ctrl ? store_.textLength()
                           : lineStart + static_cast<std::int64_t>(store_.lineLength(line)),
                      shift);
            break;
        default:
            return false;
    }
    ensureCaretVisible();
    return true;
}

// With no selection, from and to are both the caret, so the same replaceRange() call serves for
// inserting and for typing over a selection.
bool TMemo::editByKey(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const std::int64_t from = selectionStart();
    const std::int64_t to = selectionEnd();
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            replaceRange(from, to, "\r\n");
            return true;
        case Qt::Key_Backspace:
            // At a line's start previousPosition() is the end of the line above, so Backspace
            // removes the whole break and joins the two lines. At position 0 the range is empty.
            if (from != to)
                replaceRange(from, to, {});
            else
                replaceRange(ctrl ? wordEdge(caret_, false) : previousPosition(caret_), caret_, {});
            return true;
        case Qt::Key_Delete:
            // At the end of a line this removes the break and pulls the next line up; at the end
            // of the text the range is empty.
            if (from != to)
                replaceRange(from, to, {});
            else
                replaceRange(caret_, ctrl ? wordEdge(caret_, true) : nextPosition(caret_), {});
            return true;
        case Qt::Key_Tab:
            if (!wantTabs_ || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
                return false;
            replaceRange(from, to, "\t");
            return true;
        default:
            break;
    }
    if (!typesText(event)) return false;
    // The key's text is UTF-16 and the store holds UTF-8. The array must outlive the call, since
    // the string_view only points into it.
    const QByteArray bytes = event->text().toUtf8();
    replaceRange(from, to,
                 std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return true;
}

// Read-only, the keys move the view as a viewer's do.
void TMemo::scrollByKey(QKeyEvent* event) {
    QScrollBar* vbar = verticalScrollBar();
    QScrollBar* hbar = horizontalScrollBar();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
        case Qt::Key_Up:
            vbar->triggerAction(QAbstractSlider::SliderSingleStepSub);
            break;
        case Qt::Key_Down:
            vbar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            break;
        case Qt::Key_PageUp:
            vbar->triggerAction(QAbstractSlider::SliderPageStepSub);
            break;
        case Qt::Key_PageDown:
            vbar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            break;
        case Qt::Key_Left:
            hbar->triggerAction(QAbstractSlider::SliderSingleStepSub);
            break;
        case Qt::Key_Right:
            hbar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            break;
        case Qt::Key_Home:
            hbar->triggerAction(QAbstractSlider::SliderToMinimum);
            if (ctrl) vbar->triggerAction(QAbstractSlider::SliderToMinimum);
            break;
        case Qt::Key_End:
            // Ctrl+End shows the beginning of the last lines, not their far right end, hence the
            // horizontal minimum.
            if (ctrl) {
                hbar->triggerAction(QAbstractSlider::SliderToMinimum);
                vbar->triggerAction(QAbstractSlider::SliderToMaximum);
            } else {
                hbar->triggerAction(QAbstractSlider::SliderToMaximum);
            }
            break;
        default:
            QAbstractScrollArea::keyPressEvent(event);
            return;
    }
}

void TMemo::inputMethodEvent(QInputMethodEvent* event) {
    if (readOnly_) {
        event->ignore();
        return;
    }
    const QByteArray bytes = event->commitString().toUtf8();
    // An input method also sends events while a composition is still changing, with nothing to
    // commit. Without this test, such an event would delete the selection.
    if (!bytes.isEmpty())
        replaceRange(selectionStart(), selectionEnd(),
                     std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    event->accept();
}

QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImEnabled:
            return !readOnly_;
        case Qt::ImCursorRectangle:
            // caretRect() is in viewport coordinates, while Qt expects the widget's own, so the
            // viewport's offset is added.
            return caretRect().translated(viewport()->pos());
        default:
            return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void TMemo::mousePressEvent(QMouseEvent* event) {
    lastMousePos_ = event->position().toPoint();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (event->button() == Qt::MiddleButton && !readOnly_ && clipboard->supportsSelection()) {
        // The X11 way of pasting: the selection of whichever program, at the click.
        const QByteArray bytes = clipboard->text(QClipboard::Selection).toUtf8();
        const std::int64_t at = charFromPos(lastMousePos_).index;
        // An empty range at the click: the text goes in there, and a selection elsewhere is not
        // typed over.
        replaceRange(at, at,
                     std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    goalColumn_ = -1;
    // Shift keeps the anchor, so the click extends the selection; a plain click drops it and sets
    // the anchor for the drag that may follow.
    moveCaret(charFromPos(lastMousePos_).index, event->modifiers() & Qt::ShiftModifier);
    selecting_ = true;
}

void TMemo::mouseMoveEvent(QMouseEvent* event) {
    if (!selecting_) return;
    // Kept for autoScroll(), which runs from a timer and has no event to take the pointer from.
    lastMousePos_ = event->position().toPoint();
    moveCaret(charFromPos(lastMousePos_).index, true);
    // Held outside the viewport, the selection keeps extending at a steady pace.
    if (viewport()->rect().contains(lastMousePos_))
        autoScrollTimer_->stop();
    else if (!autoScrollTimer_->isActive())
        autoScrollTimer_->start();
}

void TMemo::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !selecting_) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    selecting_ = false;
    autoScrollTimer_->stop();
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Only platforms with a primary selection, such as X11, pass this test. An empty selection
    // leaves what another program placed there.
    if (hasSelection() && clipboard->supportsSelection()) {
        const std::string bytes = selectedText();
        clipboard->setText(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())),
                           QClipboard::Selection);
    }
    if (follow_) scheduleSync();
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    // The run of word, blank or other characters under the pointer.
    const std::int64_t at = charFromPos(event->position().toPoint()).index;
    const std::size_t line = store_.lineFromChar(at);
    const std::int64_t start = store_.lineIndex(line);
    const std::string_view text = store_.line(line);
    auto from = static_cast<std::size_t>(
        std::clamp<std::int64_t>(at - start, 0, static_cast<std::int64_t>(text.size())));
    // A click past the end of the text takes the last run; on an empty line there is none, and the
    // next test returns. In "foo bar" a click at 5 selects 4 to 7.
    if (from == text.size() && from > 0) --from;
    if (from >= text.size()) return;
    const TCharClass kind = classOf(text[from]);
    std::size_t to = from;
    while (from > 0 && classOf(text[from - 1]) == kind) --from;
    while (to < text.size() && classOf(text[to]) == kind) ++to;
    goalColumn_ = -1;
    setSelection(start + static_cast<std::int64_t>(from), start + static_cast<std::int64_t>(to));
    // The button is still down. With selecting_ set, the slightest move would pull the end of the
    // selection from the run's edge to the pointer.
    selecting_ = false;
}

void TMemo::autoScroll() {
    if (!selecting_) {
        autoScrollTimer_->stop();
        return;
    }
    // QRect's bottom() and right() are the last pixels inside, so only a pointer truly beyond them
    // scrolls. Both axes are checked, which lets a corner scroll diagonally.
    const QRect area = viewport()->rect();
    if (lastMousePos_.y() < area.top())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (lastMousePos_.y() > area.bottom())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (lastMousePos_.x() < area.left())
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (lastMousePos_.x() > area.right())
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // Must follow the scrolling: the pointer has not moved, but the view under it has, and so the
    // same point now gives a character further on.
    moveCaret(charFromPos(lastMousePos_).index, true);
}

void TMemo::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Comes after the base class call; the timer starts only if the memo is editable, visible and
    // focused and the system has a flash time.
    restartBlink();
    viewport()->update();
}

void TMemo::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    blinkTimer_->stop();
    // caretShown() is false without focus, so this repaint takes the caret off the screen, in
    // whichever blink phase it was.
    viewport()->update();
}
