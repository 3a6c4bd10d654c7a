// TMemo selection, clipboard and edits: the store changes, then the view's state and picture
// follow.
#include "colorlog/Memo.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>

void TMemo::setSelection(std::int64_t anchor, std::int64_t caret) {
    // A caret put anywhere aims Up and Down at its own column; the keys that keep
    // a column set it again after the move.
    goalColumn_ = -1;
    const std::int64_t length = store_.textLength();
    anchor = std::clamp<std::int64_t>(anchor, 0, length);
    caret = std::clamp<std::int64_t>(caret, 0, length);
    if (anchor == anchor_ && caret == caret_) return;
    const bool selectionMoved = (anchor != caret || hasSelection()) &&
                                std::minmax(anchor, caret) != std::minmax(anchor_, caret_);
    const std::int64_t oldAnchor = anchor_;
    const std::int64_t oldCaret = caret_;
    anchor_ = anchor;
    caret_ = caret;
    repaintSelectionChange(oldAnchor, oldCaret);
    restartBlink();
    if (selectionMoved) emit selectionChanged();
}

// Only rows whose highlight changed, and those of the caret, are painted again: a
// caret moving along a line costs that line's row.
void TMemo::repaintSelectionChange(std::int64_t oldAnchor, std::int64_t oldCaret) {
    if (!viewShown_) return;
    const auto rowsOf = [this](std::int64_t from, std::int64_t to) {
        if (from < to) updateRows(lineFromChar(from), lineFromChar(to - 1));
    };
    const auto [oldFrom, oldTo] = std::minmax(oldAnchor, oldCaret);
    const auto [from, to] = std::minmax(anchor_, caret_);
    if (oldFrom >= oldTo || from >= to || oldTo <= from || to <= oldFrom) {
        rowsOf(oldFrom, oldTo);
        rowsOf(from, to);
    } else {
        rowsOf(std::min(oldFrom, from), std::max(oldFrom, from));
        rowsOf(std::min(oldTo, to), std::max(oldTo, to));
    }
    updateRows(lineFromChar(oldCaret), lineFromChar(oldCaret));
    updateRows(lineFromChar(caret_), lineFromChar(caret_));
}

void TMemo::selectAll() {
    setSelection(0, store_.textLength());
}

std::string TMemo::selectedText() const {
    std::string out;
    const std::int64_t from = selectionStart();
    const std::int64_t to = selectionEnd();
    if (from >= to) return out;
    out.reserve(static_cast<std::size_t>(to - from));
    const std::size_t first = store_.lineFromChar(from);
    const std::size_t last = store_.lineFromChar(to - 1);
    for (std::size_t line = first; line <= last; ++line) {
        const std::int64_t start = store_.lineIndex(line);
        const auto length = static_cast<std::int64_t>(store_.lineLength(line));
        const std::int64_t a = std::clamp<std::int64_t>(from - start, 0, length);
        const std::int64_t b = std::clamp<std::int64_t>(to - start, 0, length);
        out.append(
            store_.line(line).substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a)));
        // Any part of the CR LF pair stands for one line break.
        if (to > start + length && line + 1 < store_.lineCount()) out.push_back('\n');
    }
    return out;
}

void TMemo::copy() {
    if (!hasSelection()) return;
    const std::string bytes = selectedText();
    QGuiApplication::clipboard()->setText(
        QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void TMemo::cut() {
    if (readOnly_ || !hasSelection()) return;
    copy();
    replaceRange(selectionStart(), selectionEnd(), {});
}

void TMemo::paste() {
    if (readOnly_) return;
    const QByteArray bytes = QGuiApplication::clipboard()->text().toUtf8();
    if (bytes.isEmpty()) return;
    replaceRange(selectionStart(), selectionEnd(),
                 std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void TMemo::replaceSelection(std::string_view bytes) {
    replaceRange(selectionStart(), selectionEnd(), bytes);
}

void TMemo::replaceRange(std::int64_t from, std::int64_t to, std::string_view bytes) {
    // Lines appended but not synced yet are counted in first, so that the edit's
    // renumbering below applies to one consistent picture.
    syncIfPending();
    const TTextStore::TEdit edit = store_.replace(from, to, bytes);
    if (edit.removed == 0 && edit.end == edit.from) return;
    afterEdit(edit);
}

void TMemo::afterEdit(const TTextStore::TEdit& edit) {
    const std::size_t oldEnd = edit.firstLine + edit.oldLines;
    const auto renumber = [&](std::size_t& count) {
        if (oldEnd <= count)
            count = count - edit.oldLines + edit.newLines;
        else
            count = std::min(count, edit.firstLine);
    };
    const bool measured = oldEnd <= measuredLines_;
    renumber(measuredLines_);
    renumber(shownLines_);
    if (measured)
        for (std::size_t line = edit.firstLine; line < edit.firstLine + edit.newLines; ++line)
            maxColumns_ = std::max(maxColumns_, TLineColumns::measure(store_.line(line), nullptr));
    decltype(marks_) kept;
    for (auto& [line, marks] : marks_) {
        if (line < edit.firstLine)
            kept.emplace(line, std::move(marks));
        else if (line >= oldEnd)
            kept.emplace(line - edit.oldLines + edit.newLines, std::move(marks));
    }
    marks_.swap(kept);

    const bool hadSelection = hasSelection();
    anchor_ = caret_ = edit.end;
    goalColumn_ = -1;
    if (!viewShown_) {
        changedWhileHidden_ = true;
        if (hadSelection) emit selectionChanged();
        return;
    }

    const int oldLine = firstLine_;
    const int oldColumn = firstColumn_;
    applyScrollRanges();
    QWidget* view = viewport();
    const std::int64_t shift = std::int64_t(firstLine_) - oldLine;
    const bool repaintAll =
        firstColumn_ != oldColumn || std::abs(shift) * rowHeight_ >= view->height();
    if (repaintAll)
        view->update();
    else if (shift != 0)
        view->scroll(0, static_cast<int>(-shift) * rowHeight_);
    ensureCaretVisible();
    // Lines before the edit keep their rows; the edited ones are painted again, and
    // when their number changed, so is every row below them.
    const auto first = static_cast<std::int64_t>(edit.firstLine);
    if (edit.newLines == edit.oldLines)
        updateRows(first, first + static_cast<std::int64_t>(edit.newLines) - 1);
    else
        updateRows(first, std::int64_t(firstLine_) + visibleRowCount());
    restartBlink();
    if (hadSelection) emit selectionChanged();
    notifyChange();
}

void TMemo::scrollToCaret() {
    syncIfPending();
    ensureCaretVisible();
}

void TMemo::ensureCaretVisible() {
    const auto line = static_cast<std::int64_t>(store_.lineFromChar(caret_));
    const int rows = visibleRowCount();
    QScrollBar* vbar = verticalScrollBar();
    if (line < firstLine_)
        vbar->setValue(static_cast<int>(line));
    else if (line >= std::int64_t(firstLine_) + rows)
        vbar->setValue(static_cast<int>(line - rows + 1));
    // Sideways the view jumps by a quarter of its width, so that typing at its edge
    // scrolls, and repaints everything, once every few characters instead of at each.
    const auto column = static_cast<std::int64_t>(columnOf(caret_));
    const int columns = visibleColumnCount();
    QScrollBar* hbar = horizontalScrollBar();
    if (column < firstColumn_)
        hbar->setValue(static_cast<int>(std::max<std::int64_t>(0, column - columns / 4)));
    else if (column >= std::int64_t(firstColumn_) + columns)
        hbar->setValue(static_cast<int>(column - columns + 1 + columns / 4));
}
