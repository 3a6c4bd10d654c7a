// The find bar under a colour log: a field searched as it is typed, the
// number of the match shown of all, match case, next and previous. The
// search reads the log's store in slices between events, so that neither
// the window nor a run feeding the log waits for it, however long the log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "colorlog/LogSearch.h"
#include "platform/Panel.h"

class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;
class TColorMemo;

class TFindBar : public platform::TPanel {
    Q_OBJECT
public:
    // Bytes of the log one slice reads: a few milliseconds of searching,
    // well within a frame.
    static constexpr std::uint64_t kSliceBytes = std::uint64_t(8) << 20;

    explicit TFindBar(TColorMemo& memo, QWidget* parent = nullptr);
    ~TFindBar() override;

    // Shows the bar with the focus in its field, the text there selected.
    void open();
    // Hides it, takes the matches' highlight off and gives the log the focus.
    void close();
    // The match after (before) the one shown, wrapping at the log's end
    // (start); from the caret when none is shown.
    void findNext();
    void findPrevious();

    // "n of m", "? of m+" while n is not counted yet, "+" while the count
    // goes on; empty for an empty field.
    QString countText() const;
    // A walk to a match or the count still has lines to read.
    bool busy() const;
    std::optional<TLogMatch> currentMatch() const { return current_; }

    QLineEdit* field() const { return field_; }
    QLabel* countLabel() const { return count_; }
    QToolButton* matchCaseButton() const { return matchCase_; }
    QToolButton* nextButton() const { return next_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* closeButton() const { return close_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restart();
    void work();
    void logChanged();
    void showMatch(TLogMatch match);
    void showCount();
    TLogMatch positionOf(std::int64_t ch) const;

    TColorMemo& memo_;
    QLineEdit* field_;
    QLabel* count_;
    QToolButton* matchCase_;
    QToolButton* previous_;
    QToolButton* next_;
    QToolButton* close_;
    QTimer* slice_;

    TLogMatcher matcher_;
    // Where typing searches from: the view's top (or the selection) when the
    // bar opened, so that each letter typed refines the same match.
    TLogMatch anchor_;
    std::optional<TFindWalk> walk_;
    TMatchCounter counter_;
    std::optional<TLogMatch> current_;
    std::uint64_t edits_ = 0;
};
