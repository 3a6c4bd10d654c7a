// TMemo state: metrics, syncing with the store, scrolling, the char-index questions, the menu.
#include "colorlog/Memo.h"

#include "colorlog/MemoMath.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <limits>

using memo_math::clampToInt;
using memo_math::floorDiv;

namespace {

constexpr int kAutoScrollIntervalMs = 50;
// More than the rows of any screen, few enough to renumber at every edit.
constexpr std::size_t kMarksCacheLimit = 1024;

// A scroll bar that repaints only when its picture changes. While the log follows
// its end, every batch of lines moves the range and then the value, yet leaves the
// slider on the same pixels; repainting a styled scroll bar for nothing costs far
// more than painting the batch of text. Changes made while held are judged once,
// by their end result, since the range step alone would seem to move the slider.
class TQuietScrollBar : public QScrollBar {
public:
    TQuietScrollBar(Qt::Orientation orientation, QWidget* parent)
        : QScrollBar(orientation, parent) {}

    void hold() { held_ = true; }
    void release() {
        held_ = false;
        if (appearance() != shown_) {
            shown_ = appearance();
            update();
        }
    }

protected:
    void sliderChange(SliderChange change) override {
        if (held_ && change != SliderOrientationChange) return;
        shown_ = appearance();
        QScrollBar::sliderChange(change);
    }

    void paintEvent(QPaintEvent* event) override {
        shown_ = appearance();
        QScrollBar::paintEvent(event);
    }

private:
    struct TAppearance {
        QRect slider;
        bool atMinimum = false;
        bool atMaximum = false;
        bool empty = false;
        bool operator==(const TAppearance&) const = default;
    };

    TAppearance appearance() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                        this),
                value() == minimum(), value() == maximum(), minimum() == maximum()};
    }

    bool held_ = false;
    TAppearance shown_;
};

// Holds a scroll bar's repaints for a scope, if it is one of ours.
class THeldScrollBar {
public:
    explicit THeldScrollBar(QScrollBar* bar) : bar_(dynamic_cast<TQuietScrollBar*>(bar)) {
        if (bar_) bar_->hold();
    }
    ~THeldScrollBar() {
        if (bar_) bar_->release();
    }
    THeldScrollBar(const THeldScrollBar&) = delete;
    THeldScrollBar& operator=(const THeldScrollBar&) = delete;

private:
    TQuietScrollBar* bar_;
};

}  // namespace

TMemo::TMemo(QWidget* parent)
    : QAbstractScrollArea(parent),
      syncTimer_(new QTimer(this)),
      autoScrollTimer_(new QTimer(this)),
      blinkTimer_(new QTimer(this)) {
    syncTimer_->setSingleShot(true);
    syncTimer_->setInterval(0);
    connect(syncTimer_, &QTimer::timeout, this, [this] { syncScrollBars(TRepaint::ChangesNow); });
    autoScrollTimer_->setInterval(kAutoScrollIntervalMs);
    connect(autoScrollTimer_, &QTimer::timeout, this, &TMemo::autoScroll);
    blinkTimer_->setObjectName("caretBlink");
    connect(blinkTimer_, &QTimer::timeout, this, [this] {
        blinkOn_ = !blinkOn_;
        updateCaret();
    });

    setVerticalScrollBar(new TQuietScrollBar(Qt::Vertical, this));
    setHorizontalScrollBar(new TQuietScrollBar(Qt::Horizontal, this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The scroll area answers every range change by laying out its children again,
    // which re-stacks both scroll bars and so repaints them; with the bars always
    // shown that work is moot, and on a log growing many times a second it would
    // cost more than everything else the view does.
    disconnect(verticalScrollBar(), &QAbstractSlider::rangeChanged, this, nullptr);
    disconnect(horizontalScrollBar(), &QAbstractSlider::rangeChanged, this, nullptr);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    updateMetrics();
    syncScrollBars(TRepaint::All);
}

TMemo::~TMemo() = default;

void TMemo::Change() {}

void TMemo::notifyChange() {
    Change();
    emit textChanged();
}

void TMemo::appendLine(std::string_view bytes) {
    store_.appendLine(bytes);
    if (!viewShown_) {
        changedWhileHidden_ = true;
        return;
    }
    scheduleSync();
    notifyChange();
}

void TMemo::measureNewLines() {
    for (std::size_t line = measuredLines_; line < store_.lineCount(); ++line)
        maxColumns_ = std::max(maxColumns_, TLineColumns::measure(store_.line(line), nullptr));
    measuredLines_ = store_.lineCount();
}

void TMemo::clear() {
    const bool hadText = store_.lineCount() > 0;
    store_.clear();
    marks_.clear();
    maxColumns_ = 0;
    measuredLines_ = 0;
    const bool hadSelection = hasSelection();
    anchor_ = caret_ = 0;
    goalColumn_ = -1;
    follow_ = true;
    // Blank at once: the sync may find as many lines again and take the rows for
    // ones it already shows.
    shownLines_ = 0;
    if (viewShown_) {
        viewport()->update();
        scheduleSync();
    }
    if (hadSelection) emit selectionChanged();
    if (!hadText) return;
    if (viewShown_)
        notifyChange();
    else
        changedWhileHidden_ = true;
}

void TMemo::setViewShown(bool shown) {
    if (shown == viewShown_) return;
    viewShown_ = shown;
    restartBlink();
    syncScrollBars(TRepaint::All);
    if (shown && changedWhileHidden_) {
        changedWhileHidden_ = false;
        notifyChange();
    }
}

void TMemo::setReadOnly(bool readOnly) {
    if (readOnly == readOnly_) return;
    readOnly_ = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    restartBlink();
}

int TMemo::visibleRowCount() const {
    return std::max(1, viewport()->height() / rowHeight_);
}

int TMemo::visibleColumnCount() const {
    return std::max(1, viewport()->width() / charWidth_);
}

void TMemo::scrollToEnd() {
    syncIfPending();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    follow_ = true;
}

void TMemo::updateMetrics() {
    const QFont base = font();
    const QFontMetricsF metrics(base);
    const qreal advance = metrics.horizontalAdvance(QLatin1Char('0'));
    charWidth_ = std::max(1, static_cast<int>(std::lround(advance)));
    // The baseline sits on a whole pixel, so ascent and descent are each rounded
    // up on their own: a row of the rounded-up sum (lineSpacing()) would leave
    // the lowest pixel of an underscore or a descender to the next row, whose
    // background covers it. Leading is room below the descent; a negative one
    // would let the rows overlap.
    ascent_ = static_cast<int>(std::ceil(metrics.ascent()));
    const int descent = static_cast<int>(std::ceil(metrics.descent()));
    const int leading = static_cast<int>(std::ceil(std::max<qreal>(0, metrics.leading())));
    rowHeight_ = std::max(1, ascent_ + descent + leading);
    // The underline stays inside the row, which is all a row may ink.
    underlineWidth_ = std::max(1, static_cast<int>(std::lround(metrics.lineWidth())));
    underlineY_ = std::clamp(static_cast<int>(std::lround(metrics.underlinePos())), 1,
                             std::max(1, rowHeight_ - ascent_ - underlineWidth_));
    fixedPitch_ = metrics.horizontalAdvance(QLatin1Char('i')) == advance &&
                  metrics.horizontalAdvance(QLatin1Char('W')) == advance;
    // Placing each glyph at its whole-pixel cell keeps the text on the column grid
    // that hit-testing and selection use, whatever the font's fractional advance.
    rawFont_ = QRawFont::fromFont(base);
    asciiGlyphs_.fill(0);
    if (!fixedPitch_ || !rawFont_.isValid()) return;
    for (char16_t c = 0x21; c < 0x7F; ++c) {
        const QChar ch(c);
        quint32 glyph = 0;
        int count = 1;
        if (rawFont_.glyphIndexesForChars(&ch, 1, &glyph, &count) && count == 1)
            asciiGlyphs_[c] = glyph;
    }
}

void TMemo::scheduleSync() {
    if (pending_) return;
    pending_ = true;
    syncTimer_->start();
}

void TMemo::syncIfPending() {
    if (pending_) syncScrollBars(TRepaint::Changes);
}

void TMemo::applyScrollRanges() {
    const std::int64_t lines = static_cast<std::int64_t>(store_.lineCount());
    const int rows = visibleRowCount();
    const int columns = visibleColumnCount();
    QScrollBar* vbar = verticalScrollBar();
    QScrollBar* hbar = horizontalScrollBar();
    syncing_ = true;
    {
        const THeldScrollBar heldV(vbar);
        const THeldScrollBar heldH(hbar);
        vbar->setRange(0, clampToInt(std::max<std::int64_t>(0, lines - rows)));
        vbar->setPageStep(rows);
        vbar->setSingleStep(1);
        // A drag selection holds the view still; following resumes on release.
        if (follow_ && !selecting_) vbar->setValue(vbar->maximum());
        const std::int64_t widest = static_cast<std::int64_t>(
            std::min<std::uint64_t>(maxColumns_, std::numeric_limits<int>::max()));
        hbar->setRange(0, clampToInt(std::max<std::int64_t>(0, widest + 1 - columns)));
        hbar->setPageStep(columns);
        hbar->setSingleStep(1);
    }
    syncing_ = false;
    firstLine_ = vbar->value();
    firstColumn_ = hbar->value();
}

void TMemo::syncScrollBars(TRepaint repaint) {
    pending_ = false;
    syncTimer_->stop();
    if (!viewShown_) return;
    measureNewLines();
    trimMarks();
    const int oldLine = firstLine_;
    const int oldColumn = firstColumn_;
    const std::size_t oldShown = shownLines_;
    const int rows = visibleRowCount();
    applyScrollRanges();
    shownLines_ = store_.lineCount();

    QWidget* view = viewport();
    const bool now = repaint == TRepaint::ChangesNow;
    const std::int64_t shift = std::int64_t(firstLine_) - oldLine;
    if (repaint == TRepaint::All || shownLines_ < oldShown || firstColumn_ != oldColumn ||
        std::abs(shift) * rowHeight_ >= view->height()) {
        if (now)
            view->repaint();
        else
            view->update();
        return;
    }
    // Rows already shown keep their pixels; what they cannot provide is the strip
    // the move uncovers and the rows of lines the picture did not hold yet. Right
    // of every line shown before or after the move the pixels are blank, so only
    // the part left of them needs moving: for short log lines, a fraction of the
    // copy that dominates the cost of a tick.
    QRegion stale;
    if (shift != 0) {
        const int dy = static_cast<int>(-shift) * rowHeight_;
        const auto from = static_cast<std::size_t>(std::min(oldLine, firstLine_));
        const std::size_t to =
            std::min(oldShown, static_cast<std::size_t>(std::max(oldLine, firstLine_)) + rows + 1);
        int inked = 0;
        for (std::size_t line = from; line < to && inked < view->width(); ++line)
            inked = std::max(inked, inkRight(line));
        if (inked > 0) view->scroll(0, dy, QRect(0, 0, inked, view->height()));
        stale += dy < 0 ? QRect(0, view->height() + dy, view->width(), -dy)
                        : QRect(0, 0, view->width(), dy);
    }
    const int top = std::max(0, yOfLine(oldShown));
    const int bottom = std::min(view->height(), yOfLine(shownLines_));
    if (top < bottom) stale += QRect(0, top, view->width(), bottom - top);
    if (stale.isEmpty()) return;
    if (now)
        view->repaint(stale);
    else
        view->update(stale);
}

void TMemo::scrollContentsBy(int dx, int dy) {
    firstLine_ = verticalScrollBar()->value();
    firstColumn_ = horizontalScrollBar()->value();
    if (syncing_) return;
    follow_ = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    // Rows move by whole pixels, so moving them is as good as painting them again.
    // Columns are redrawn: a fresh paint starts at the first visible cell and so
    // lacks what a wide glyph left of it would carry in if pixels were moved.
    QWidget* view = viewport();
    if (dx == 0 && std::abs(std::int64_t(dy)) * rowHeight_ < view->height())
        view->scroll(0, dy * rowHeight_);
    else
        view->update();
}

void TMemo::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    syncScrollBars(TRepaint::All);
}

void TMemo::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateMetrics();
        syncScrollBars(TRepaint::All);
    } else if (event->type() == QEvent::PaletteChange ||
               event->type() == QEvent::ActivationChange) {
        viewport()->update();
    }
}

TLineColumns TMemo::columnsOf(std::size_t line) const {
    const std::string_view text = store_.line(line);
    if (text.size() <= TLineColumns::kMarkStride) return TLineColumns(text, {});
    auto found = marks_.find(line);
    if (found == marks_.end()) {
        std::vector<TColumnMark> marks;
        TLineColumns::measure(text, &marks);
        found = marks_.emplace(line, std::move(marks)).first;
    }
    return TLineColumns(text, found->second);
}

void TMemo::trimMarks() const {
    // Only between uses: a TLineColumns in hand holds a view of its entry.
    if (marks_.size() > kMarksCacheLimit) marks_.clear();
}

int TMemo::xOfColumn(std::uint64_t column) const {
    return clampToInt((static_cast<std::int64_t>(column) - firstColumn_) * charWidth_);
}

int TMemo::yOfLine(std::size_t line) const {
    return clampToInt((static_cast<std::int64_t>(line) - firstLine_) * rowHeight_);
}

std::int64_t TMemo::lineIndex(std::int64_t line) const {
    if (line == -1) line = static_cast<std::int64_t>(store_.lineFromChar(caret_));
    if (line < 0) return -1;
    if (line < lineCount()) return store_.lineIndex(static_cast<std::size_t>(line));
    return lineCount() == 0 && line == 0 ? 0 : -1;
}

std::int64_t TMemo::lineLength(std::int64_t ch) const {
    if (ch < 0) {
        // The chars of the selection's lines that are not selected.
        const std::size_t first = store_.lineFromChar(selectionStart());
        const std::size_t last = store_.lineFromChar(selectionEnd());
        const std::int64_t before =
            std::clamp<std::int64_t>(selectionStart() - store_.lineIndex(first), 0,
                                     static_cast<std::int64_t>(store_.lineLength(first)));
        const std::int64_t lastEnd =
            store_.lineIndex(last) + static_cast<std::int64_t>(store_.lineLength(last));
        return before + std::max<std::int64_t>(0, lastEnd - selectionEnd());
    }
    if (ch > textLength()) return 0;
    return static_cast<std::int64_t>(store_.lineLength(store_.lineFromChar(ch)));
}

std::int64_t TMemo::lineFromChar(std::int64_t ch) const {
    if (ch == -1) ch = selectionStart();
    return static_cast<std::int64_t>(store_.lineFromChar(ch));
}

QPoint TMemo::posFromChar(std::int64_t ch) const {
    const std::size_t line = store_.lineFromChar(ch);
    return {xOfColumn(columnOf(ch)), yOfLine(line)};
}

TMemo::TCharAt TMemo::charFromPos(QPoint p) const {
    const std::size_t lines = store_.lineCount();
    if (lines == 0) return {0, 0};
    const std::int64_t row = static_cast<std::int64_t>(firstLine_) + floorDiv(p.y(), rowHeight_);
    const auto line =
        static_cast<std::size_t>(std::clamp<std::int64_t>(row, 0, std::int64_t(lines) - 1));
    const double column = std::max(0.0, firstColumn_ + static_cast<double>(p.x()) / charWidth_);
    const TColumnCell cell = columnsOf(line).cellAt(static_cast<std::uint64_t>(column));
    std::uint64_t byte = cell.byte;
    if (cell.endByte > cell.byte && column - static_cast<double>(cell.column) >=
                                        static_cast<double>(cell.endColumn - cell.column) / 2)
        byte = cell.endByte;
    return {store_.lineIndex(line) + static_cast<std::int64_t>(byte),
            static_cast<std::int64_t>(line)};
}

void TMemo::setExtraMenu(QMenu* menu) {
    extraMenu_ = menu;
}

QMenu* TMemo::extraMenu() const {
    return extraMenu_;
}

void TMemo::addContextAction(QAction* action) {
    contextActions_.emplace_back(action);
}

std::unique_ptr<QMenu> TMemo::createContextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    QAction* cutAction = menu->addAction(tr("Cut"), this, &TMemo::cut);
    cutAction->setShortcut(QKeySequence::Cut);
    cutAction->setEnabled(hasSelection() && !readOnly_);
    QAction* copyAction = menu->addAction(tr("Copy"), this, &TMemo::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    QAction* pasteAction = menu->addAction(tr("Paste"), this, &TMemo::paste);
    pasteAction->setShortcut(QKeySequence::Paste);
    pasteAction->setEnabled(!readOnly_);
    QAction* selectAllAction = menu->addAction(tr("Select All"), this, &TMemo::selectAll);
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    selectAllAction->setEnabled(store_.textLength() > 0);
    bool separated = false;
    for (const QPointer<QAction>& action : contextActions_) {
        if (!action) continue;
        if (!separated) menu->addSeparator();
        separated = true;
        menu->addAction(action);
    }
    if (extraMenu_ && !extraMenu_->actions().isEmpty()) {
        menu->addSeparator();
        menu->addActions(extraMenu_->actions());
    }
    return menu;
}

void TMemo::contextMenuEvent(QContextMenuEvent* event) {
    const std::unique_ptr<QMenu> menu = createContextMenu();
    menu->exec(event->globalPos());
}
