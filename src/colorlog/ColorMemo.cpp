// TColorMemo: the painter on the view, the repaint triggers, hot spots; and
// the one place where a TColor becomes a QColor.
#include "colorlog/ColorMemo.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QScrollBar>

#include "colorlog/LineColumns.h"
#include "platform/Cursors.h"

QColor toQColor(TColor color) {
    if (isSystemColor(color)) {
        QPalette pal = QGuiApplication::palette();
        switch (color & 0xFF) {
            case 5:
                return pal.color(QPalette::Base);
            case 8:
                return pal.color(QPalette::Text);
            default:
                return pal.color(QPalette::Window);
        }
    }
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

// The painter's questions answered by the widget, and its draw calls made
// with `painter` where they touch `clip`.
class TColorMemo::TView : public TPaintControl {
public:
    TView(TColorMemo& memo, QPainter* painter, QRect clip)
        : memo_(memo), painter_(painter), clip_(clip) {}

    bool canPaint() const override {
        return memo_.canColor_ && memo_.isEnabled() && memo_.isVisible() && memo_.parentWidget();
    }
    std::int64_t lineCount() const override { return memo_.lineCount(); }
    std::int64_t firstVisibleLine() const override { return memo_.firstVisibleLine(); }
    std::int64_t lineIndex(std::int64_t line) const override { return memo_.lineIndex(line); }
    std::int64_t lineLength(std::int64_t ch) const override { return memo_.lineLength(ch); }
    std::int64_t lineFromChar(std::int64_t ch) const override { return memo_.lineFromChar(ch); }
    TPos posFromChar(std::int64_t ch) const override {
        const QPoint p = memo_.posFromChar(ch);
        return {p.x(), p.y()};
    }
    std::int64_t lineTop(std::int64_t line) const override {
        return (line - memo_.firstVisibleLine()) * memo_.rowHeight();
    }
    std::int64_t clientBottom() const override { return memo_.viewport()->height(); }
    int lineHeight() const override { return memo_.rowHeight(); }
    std::int64_t selStart() const override { return memo_.selectionStart(); }
    std::int64_t selLength() const override {
        return memo_.selectionEnd() - memo_.selectionStart();
    }
    bool wantTabs() const override { return memo_.WantTabs(); }
    std::string textRange(std::int64_t from, std::int64_t to) const override {
        return memo_.textRange(from, to);
    }
    TColor color() const override { return clWindow; }
    TColor fontColor() const override { return clWindowText; }
    // The base control draws its caret over the colours at the end of each
    // paint, so nothing of it needs hiding here; hiding it would ask for a
    // repaint of its row from inside the paint, for ever.
    void hideCaret() override {}
    void showCaret() override {}
    void textOut(TPos p, std::string_view text, TColor font, TColor brush,
                 bool underline) override {
        if (!painter_) return;
        // Rows outside what is being repainted cost nothing but the test.
        const QRect cells(0, int(p.y), memo_.viewport()->width(), memo_.rowHeight());
        if (!cells.intersects(clip_)) return;
        memo_.drawTextAt(*painter_, QPoint(int(p.x), int(p.y)), text, toQColor(font),
                         toQColor(brush), underline);
    }
    std::int64_t textWidth(std::string_view text) const override {
        return std::int64_t(TLineColumns::measure(text, nullptr)) * memo_.charWidth();
    }

private:
    TColorMemo& memo_;
    QPainter* painter_;
    QRect clip_;
};

TColorMemo::TColorMemo(QWidget* parent) : TMemo(parent) {
    // The hot-spot hand is entry 1 of the cursor table, filled once.
    if (!platform::hasScreenCursor(crHotSpot)) {
        Q_INIT_RESOURCE(colorlog);
        QPixmap hand(":/cursor1077.xpm");
        platform::setScreenCursor(
            crHotSpot, hand.isNull() ? QCursor(Qt::PointingHandCursor) : QCursor(hand, 13, 9));
    }
    // The cursor follows hot spots without a button held.
    viewport()->setMouseTracking(true);
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this] { scrolled(OnVScroll); });
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this] { scrolled(OnHScroll); });
}

TColorMemo::~TColorMemo() = default;

void TColorMemo::PaintColors(bool CaretLineOnly) {
    TView view(*this, nullptr, {});
    if (!view.canPaint() || (colorRules_.Count() == 0 && !hotSpot_.Active)) return;
    const TColorPainter::TLines lines = painter_.linesToPaint(view, CaretLineOnly);
    if (lines.first <= lines.last) updateRows(lines.first, lines.last);
}

void TColorMemo::paintEvent(QPaintEvent* event) {
    TMemo::paintEvent(event);
    QPainter painter(viewport());
    const QRect area = event->rect();
    painter.setClipRect(area);
    TView view(*this, &painter, area);
    // The runs of every line the painter colours, and the drawing of those
    // on the rows being painted.
    painter_.planRuns(view, false);
    const std::int64_t first = firstVisibleLine() + std::max(0, area.top()) / rowHeight();
    const std::int64_t last = firstVisibleLine() + std::max(0, area.bottom()) / rowHeight();
    const std::int64_t from = std::max<std::int64_t>(lineIndex(first), 0);
    const std::int64_t next = lineIndex(last + 1);
    painter_.drawRuns(view, from, next < 0 ? TKeyDescr::kFree : next);
    std::vector<TKeyDescr> before = std::move(shown_);
    shown_ = painter_.runs();
    repaintOtherChangedRows(before, area);
}

void TColorMemo::setFindHighlight(const TLogMatcher& matcher) {
    findMatcher_ = matcher;
    painter_.setFindMarks(&findMatcher_, kFindBrush);
    viewport()->update();
}

void TColorMemo::clearFindHighlight() {
    findMatcher_ = {};
    painter_.setFindMarks(nullptr, kFindBrush);
    viewport()->update();
}

void TColorMemo::Change() {
    const std::int64_t lines = lineCount();
    const std::int64_t lastStart = std::max<std::int64_t>(lineIndex(lines - 1), 0);
    const std::int64_t textEnd = lastStart + lineLength(lastStart);
    // One character more on as many lines: typing; only the caret's line.
    const bool caretLineOnly = lines == lastLineCount_ && textEnd == lastTextEnd_ + 1;
    lastLineCount_ = lines;
    lastTextEnd_ = textEnd;
    // Any other change repaints the rows whose text it changed (the base
    // control does that), and each paint repaints the rows whose colours it
    // changed: the picture is the one a repaint of every row would give,
    // while an appended line still costs a scroll and its own row.
    if (caretLineOnly) PaintColors(true);
}

void TColorMemo::repaintOtherChangedRows(const std::vector<TKeyDescr>& before, QRect painted) {
    // Runs that this paint found and the last did not, or the other way
    // round, outside what this paint covered, have their rows repainted at
    // the next turn: a range that a new line closed, a block whose begin
    // scrolled out of the look-back. Both lists are in text order.
    const std::vector<TKeyDescr>& now = shown_;
    auto same = [](const TKeyDescr& a, const TKeyDescr& b) {
        return a.StartPos == b.StartPos && a.EndPos == b.EndPos && a.KeyColor == b.KeyColor &&
               a.KeyPriority == b.KeyPriority && a.KeyEvent == b.KeyEvent && a.Marked == b.Marked;
    };
    std::vector<std::pair<std::int64_t, std::int64_t>> changed;
    const std::int64_t top = firstVisibleLine();
    const std::int64_t bottom = top + visibleRowCount();
    auto note = [&](const TKeyDescr& run) {
        const std::int64_t a = std::max(lineFromChar(run.StartPos), top);
        const std::int64_t b = std::min(lineFromChar(run.EndPos), bottom);
        if (b < a) return;  // off the view: a run that scrolled out, say
        const QRect rows(0, int(a - top) * rowHeight(), viewport()->width(),
                         int(b - a + 1) * rowHeight());
        if (!painted.contains(rows)) changed.emplace_back(a, b);
    };
    std::size_t i = 0, j = 0;
    while (i < now.size() || j < before.size()) {
        if (j == before.size() || (i < now.size() && now[i].StartPos < before[j].StartPos)) {
            note(now[i++]);
        } else if (i == now.size() || before[j].StartPos < now[i].StartPos) {
            note(before[j++]);
        } else {
            if (!same(now[i], before[j])) {
                note(now[i]);
                note(before[j]);
            }
            ++i;
            ++j;
        }
    }
    if (changed.empty()) return;
    QMetaObject::invokeMethod(
        this,
        [this, changed] {
            for (const auto& [a, b] : changed) updateRows(a, b);
        },
        Qt::QueuedConnection);
}

void TColorMemo::scrolled(TNotifyEvent& event) {
    // After the scroll bar has moved the view, as the old scroll message did.
    QMetaObject::invokeMethod(
        this,
        [this, &event] {
            if (event) event(this);
            PaintColors(false);
        },
        Qt::QueuedConnection);
}

void TColorMemo::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool navigation = key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
                            key == Qt::Key_End || key == Qt::Key_Home || key == Qt::Key_Left ||
                            key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down;
    if (hasSelection() && event->modifiers() == Qt::NoModifier && navigation) {
        setCaretPosition(selectionEnd());
        PaintColors(false);
    }
    TMemo::keyPressEvent(event);
}

void TColorMemo::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Shift && (event->modifiers() & ~Qt::ShiftModifier) == 0)
        PaintColors(false);
    TMemo::keyReleaseEvent(event);
}

void TColorMemo::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier)
        PaintColors(false);
    TMemo::mousePressEvent(event);
}

void TColorMemo::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) PaintColors(false);
    TMemo::mouseReleaseEvent(event);
    // A click on a hot spot, by any button, while the hand shows.
    std::string src;
    if (cursor_ == crHotSpot && hotSpotUnder(event->position().toPoint(), &src) && OnHotSpotClick)
        OnHotSpotClick(this, src);
}

void TColorMemo::mouseMoveEvent(QMouseEvent* event) {
    if (hotSpot_.Active)
        setCursorNumber(hotSpotUnder(event->position().toPoint(), nullptr) ? crHotSpot : 0);
    TMemo::mouseMoveEvent(event);
}

bool TColorMemo::hotSpotUnder(QPoint pos, std::string* src) const {
    const TCharAt at = charFromPos(pos);
    const std::int64_t start = lineIndex(at.line);
    if (start < 0) return false;
    const std::string line = textRange(start, start + lineLength(start));
    return hotSpotAt(hotSpot_, line, at.index - start, src);
}

void TColorMemo::setCursorNumber(int number) {
    if (number == cursor_ && number == crHotSpot) return;
    cursor_ = number;
    if (number == crHotSpot)
        viewport()->setCursor(platform::screenCursor(crHotSpot));
    else if (parentWidget())
        viewport()->setCursor(parentWidget()->cursor());
    else
        viewport()->unsetCursor();
}
