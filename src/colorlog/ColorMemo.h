// The colour log view: a TMemo that colours its text by a collection of
// rules. The rules, their scan, the descriptors and the painter are the
// Qt-free model (ColorRule.h, DrawRules.h, KeyDescr.h, ScanState.h,
// HotSpot.h, ColorPainter.h); this widget wires the painter to the view,
// repaints on change, input and scroll, and gives hot spots their cursor
// and click.
#pragma once

#include <QColor>
#include <functional>
#include <string>
#include <vector>

#include "colorlog/ColorPainter.h"
#include "colorlog/Colors.h"
#include "colorlog/DrawRules.h"
#include "colorlog/HotSpot.h"
#include "colorlog/KeyDescr.h"
#include "colorlog/Memo.h"
#include "colorlog/ScanState.h"

// The colour to paint with; system colours come from the palette.
QColor toQColor(TColor color);

class TColorMemo : public TMemo {
    Q_OBJECT
public:
    // Entry of the screen's cursor table that shows over a hot spot.
    static constexpr int crHotSpot = 1;
    using TNotifyEvent = std::function<void(TColorMemo* Sender)>;
    using THotSpotClickEvent = std::function<void(TColorMemo* Sender, const std::string& SRC)>;

    explicit TColorMemo(QWidget* parent = nullptr);
    ~TColorMemo() override;

    TDrawRules& ColorRules() { return colorRules_; }
    const TDrawRules& ColorRules() const { return colorRules_; }
    THotSpot& HotSpot() { return hotSpot_; }
    // The size of the array that OnDraw fills for a dtEventDraw rule; 0 (the
    // start): such rules colour nothing.
    int ColorLimMax() const { return scan_.ColorLimMax(); }
    void setColorLimMax(int value) { scan_.setColorLimMax(value); }

    TNotifyEvent OnVScroll;
    TNotifyEvent OnHScroll;
    THotSpotClickEvent OnHotSpotClick;
    void setOnDraw(TScanState::TDrawEvent handler) { scan_.OnDraw = std::move(handler); }
    void setOnDrawKey(TColorPainter::TKeyDrawEvent handler) {
        painter_.OnDrawKey = std::move(handler);
    }

    // The control's cursor number: 0 its own, crHotSpot over a hot spot.
    int Cursor() const { return cursor_; }

    // Fill of the find bar's matches: a light yellow that every rule's text
    // colour still reads on.
    static constexpr TColor kFindBrush = RGB(255, 236, 120);
    // Every visible match of `matcher` is shown on kFindBrush, over the rules'
    // colours and under the selection (the painter's find layer).
    void setFindHighlight(const TLogMatcher& matcher);
    void clearFindHighlight();
    const TLogMatcher& findHighlight() const { return findMatcher_; }

    // Colours the fully visible lines again, or only the caret's line: the
    // rows that the painter scans are repainted at the next paint.
    virtual void PaintColors(bool CaretLineOnly);

protected:
    void Change() override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    class TView;
    void repaintOtherChangedRows(const std::vector<TKeyDescr>& before, QRect painted);
    bool hotSpotUnder(QPoint pos, std::string* src) const;
    void setCursorNumber(int number);
    void scrolled(TNotifyEvent& event);

    TDrawRules colorRules_;
    THotSpot hotSpot_;
    TScanState scan_;
    TKeyDescrList keyList_{100};
    TLogMatcher findMatcher_;
    TColorPainter painter_{colorRules_, hotSpot_, scan_, keyList_};
    // Always true here: the colours need nothing of the system beyond Qt.
    bool canColor_ = true;
    std::int64_t lastLineCount_ = 0;
    std::int64_t lastTextEnd_ = 0;
    int cursor_ = 0;
    // The runs of the last paint, so that a paint finds the rows whose
    // colours changed without their text.
    std::vector<TKeyDescr> shown_;
};
