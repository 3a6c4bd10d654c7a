// TFindBar: the field and buttons, the slices of walk and count, the keys.
#include "colorlog/FindBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include "colorlog/ColorMemo.h"

// Searches the log for the field's text in short slices run from a zero-interval timer. A changed
// pattern goes through restart(), which rebuilds the matcher, resets the count and starts a walk
// from the anchor; next and previous only replace the walk. work() advances either the walk or the
// count by one slice, refreshes the label and re-arms the timer while busy() holds. New log text
// re-enters the same loop through logChanged(). The methods share matcher_, walk_, counter_ and
// current_, so a new matcher needs the other three reset with it.
TFindBar::TFindBar(TColorMemo& memo, QWidget* parent) : platform::TPanel(parent), memo_(memo) {
    setObjectName("FindBar");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(4);

    auto* label = new QLabel("Find:", this);
    layout->addWidget(label);
    field_ = new QLineEdit(this);
    field_->setObjectName("FindText");
    field_->setClearButtonEnabled(true);
    label->setBuddy(field_);
    layout->addWidget(field_, 1);
    count_ = new QLabel(this);
    count_->setObjectName("FindCount");
    count_->setMinimumWidth(fontMetrics().horizontalAdvance("0000000 of 0000000+"));
    layout->addWidget(count_);

    const auto button = [&](const char* name, const QString& text, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        layout->addWidget(b);
        return b;
    };
    matchCase_ = button("FindMatchCase", "Match case", "Match case");
    matchCase_->setCheckable(true);
    previous_ = button("FindPrevious", "Previous", "Previous match (Shift+F3)");
    next_ = button("FindNext", "Next", "Next match (F3)");
    close_ = button("FindClose", "\u00D7", "Close (Esc)");

    slice_ = new QTimer(this);
    slice_->setSingleShot(true);
    slice_->setInterval(0);
    connect(slice_, &QTimer::timeout, this, &TFindBar::work);
    connect(field_, &QLineEdit::textChanged, this, &TFindBar::restart);
    connect(matchCase_, &QToolButton::toggled, this, &TFindBar::restart);
    connect(next_, &QToolButton::clicked, this, &TFindBar::findNext);
    connect(previous_, &QToolButton::clicked, this, &TFindBar::findPrevious);
    connect(close_, &QToolButton::clicked, this, &TFindBar::close);
    connect(&memo_, &TMemo::textChanged, this, &TFindBar::logChanged);
    field_->installEventFilter(this);
    hide();
}

TFindBar::~TFindBar() = default;

TLogMatch TFindBar::positionOf(std::int64_t ch) const {
    const TTextStore& store = memo_.store();
    if (store.lineCount() == 0) return {};
    // An index within a line break is clamped to the end of the line's text: with the line
    // starting at 100 and 5 long, index 106 gives offset 5.
    const std::size_t line = store.lineFromChar(ch);
    const std::int64_t start = store.lineIndex(line);
    return {line, std::size_t(std::clamp<std::int64_t>(ch - start, 0,
                                                       std::int64_t(store.lineLength(line))))};
}

void TFindBar::open() {
    // The anchor is taken only when the bar goes from hidden to shown; opening it again while
    // visible just returns the focus and selects the text.
    if (isHidden()) {
        anchor_ = positionOf(memo_.hasSelection() ? memo_.selectionStart()
                                                  : memo_.lineIndex(memo_.firstVisibleLine()));
        show();
        // A pattern kept from the last time is shown again at once.
        if (!matcher_.empty()) {
            memo_.setFindHighlight(matcher_);
            // The log may have changed while the bar was hidden, when logChanged() does nothing,
            // so the old count is discarded. With no walk set, work() counts first and walks from
            // the new anchor once a match turns up.
            counter_.restart();
            current_.reset();
            slice_->start();
        }
    }
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
}

void TFindBar::close() {
    // Matcher and field text stay, which lets open() bring the same search back; only the pending
    // work is dropped.
    walk_.reset();
    slice_->stop();
    hide();
    memo_.clearFindHighlight();
    memo_.setFocus(Qt::OtherFocusReason);
}

void TFindBar::restart() {
    const QByteArray bytes = field_->text().toUtf8();
    matcher_ = TLogMatcher(std::string(bytes.constData(), std::size_t(bytes.size())),
                           matchCase_->isChecked());
    counter_.restart();
    current_.reset();
    walk_.reset();
    // Remembered so that logChanged() can tell an edit from lines merely appended.
    edits_ = memo_.store().editCount();
    if (matcher_.empty()) {
        memo_.clearFindHighlight();
        slice_->stop();
        showCount();
        return;
    }
    memo_.setFindHighlight(matcher_);
    // Starts from the anchor and not from the last match, so going from "er" to "err" searches
    // again from the same place instead of drifting down the log.
    walk_ = TFindWalk(anchor_, true);
    // The first slice now: a match near the view shows with the letter typed.
    work();
}

void TFindBar::findNext() {
    if (isHidden()) open();
    if (matcher_.empty()) return;
    // The absolute index of the match shown, or -1, which no selection start equals. If the
    // selection still begins there, the user has not moved away and the search goes on from the
    // match; otherwise it starts at the caret.
    const std::int64_t shown =
        current_ ? memo_.lineIndex(std::int64_t(current_->line)) + std::int64_t(current_->offset)
                 : -1;
    TLogMatch from = positionOf(memo_.caretPosition());
    if (current_ && memo_.selectionStart() == shown)
        from = {current_->line, current_->offset + matcher_.size()};
    walk_ = TFindWalk(from, true);
    work();
}

void TFindBar::findPrevious() {
    if (isHidden()) open();
    if (matcher_.empty()) return;
    const std::int64_t shown =
        current_ ? memo_.lineIndex(std::int64_t(current_->line)) + std::int64_t(current_->offset)
                 : -1;
    TLogMatch from = positionOf(memo_.selectionStart());
    // Going backwards, the starting point is the match's beginning, not its end.
    if (current_ && memo_.selectionStart() == shown) from = *current_;
    walk_ = TFindWalk(from, false);
    work();
}

void TFindBar::logChanged() {
    if (isHidden() || matcher_.empty()) return;
    // Lines that come while the bar is open are counted as they come, in the
    // next slice; an edit changes what the lines before it said.
    if (memo_.store().editCount() != edits_) {
        edits_ = memo_.store().editCount();
        counter_.restart();
        // The line of the match shown may be gone after an edit, and current_ is later turned into
        // a character index by its line number.
        if (current_ && current_->line >= memo_.store().lineCount()) current_.reset();
    }
    // A burst of appended lines shares the one pending slice.
    if (!slice_->isActive()) slice_->start();
}

void TFindBar::work() {
    const TTextStore& store = memo_.store();
    // The walk goes before the count, so the match appears first and the total catches up in later
    // slices.
    if (walk_) {
        switch (walk_->step(store, matcher_, kSliceBytes)) {
            case TFindWalk::TStep::Found:
                // The match is passed by value, so it outlives the reset of the walk that found
                // it.
                showMatch(walk_->match());
                walk_.reset();
                break;
            case TFindWalk::TStep::NotFound:
                walk_.reset();
                break;
            case TFindWalk::TStep::More:
                break;
        }
    } else if (!counter_.finished(store)) {
        const std::uint64_t before = counter_.matches();
        counter_.countSome(store, matcher_, kSliceBytes);
        // With nothing found before, the first match among lines that came
        // since is shown.
        if (!current_ && counter_.matches() > before) walk_ = TFindWalk(anchor_, true);
    }
    showCount();
    // Re-armed once per slice, so pending events are handled between two slices and an idle bar
    // uses no time.
    if (busy()) slice_->start();
}

bool TFindBar::busy() const {
    // The empty pattern has to be excluded, or an unfinished counter would keep the timer running
    // for nothing.
    return !matcher_.empty() && (walk_.has_value() || !counter_.finished(memo_.store()));
}

void TFindBar::showMatch(TLogMatch match) {
    current_ = match;
    const std::int64_t start =
        memo_.lineIndex(std::int64_t(match.line)) + std::int64_t(match.offset);
    // The end is exclusive: a line starting at 120, offset 7 and a 5-byte pattern select 127 to
    // 132.
    memo_.setSelection(start, start + std::int64_t(matcher_.size()));
    memo_.scrollToCaret();
}

QString TFindBar::countText() const {
    if (matcher_.empty()) return {};
    const TTextStore& store = memo_.store();
    const bool counting = !counter_.finished(store);
    QString n = "0";
    if (current_) {
        const std::optional<std::uint64_t> before = counter_.ordinal(store, matcher_, *current_);
        // The ordinal is the number of matches before this one, hence the added 1. With 2 before
        // it and 17 counted so far, the label reads "3 of 17+".
        n = before ? QString::number(*before + 1) : QString("?");
    }
    return QString("%1 of %2%3").arg(n).arg(counter_.matches()).arg(counting ? "+" : "");
}

void TFindBar::showCount() {
    count_->setText(countText());
}

bool TFindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched != field_) return platform::TPanel::eventFilter(watched, event);
    const auto type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return platform::TPanel::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool shift = key->modifiers() & Qt::ShiftModifier;
    const int k = key->key();
    const bool ours =
        k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape || k == Qt::Key_F3;
    // Combinations with Ctrl, Alt or Meta go on to the base class. The keypad modifier is let
    // through because the keypad's Enter carries it.
    if (!ours || (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) != 0)
        return platform::TPanel::eventFilter(watched, event);
    // Taken from the window's shortcuts (Esc presses "Stop" there), so that
    // in the field they are the bar's.
    event->accept();
    // Accepting the override makes Qt deliver the key again as a KeyPress; acting here as well
    // would run the command twice.
    if (type == QEvent::ShortcutOverride) return true;
    if (k == Qt::Key_Escape)
        close();
    else if (shift)
        findPrevious();
    else
        findNext();
    return true;
}
