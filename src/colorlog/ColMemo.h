// The colour log view: a TMemo that colours its text by a collection of
// rules. The rules, their scan and the descriptors are the Qt-free model in
// ColorRule.h, DrawRules.h, KeyDescr.h, ScanState.h and HotSpot.h.
#pragma once

#include <QColor>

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
    explicit TColorMemo(QWidget* parent = nullptr);

    TDrawRules& ColorRules() { return FColorRules; }
    const TDrawRules& ColorRules() const { return FColorRules; }
    // Writing the property copies the given rules into the control's own.
    void setColorRules(const TDrawRules& rules) { FColorRules.Assign(rules); }
    THotSpot& HotSpot() { return FHotSpot; }
    void setHotSpot(const THotSpot& h) { FHotSpot.Assign(h); }
    // The size of the array that OnDraw fills.
    int ColorLimMax() const { return FScan.ColorLimMax(); }
    void setColorLimMax(int value) { FScan.setColorLimMax(value); }
    // What the rules' scan fills during a paint: the covered range, the
    // OnDraw array and the event.
    TScanState& ScanState() { return FScan; }

private:
    TDrawRules FColorRules;
    THotSpot FHotSpot;
    TScanState FScan;
    TKeyDescrList FKeyList{100};
};
