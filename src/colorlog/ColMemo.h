// The colour log view: a TMemo that colours its text by a collection of rules.
#pragma once

#include <string>
#include <vector>

#include "colorlog/Colors.h"
#include "colorlog/Memo.h"

enum TKeyDrawingType { dtKeyShow, dtEventDraw, dtBeginEnd, dtBeginLineEnd };

// One colour rule: which keys it looks for and how it paints them.
struct TColorRule {
    std::vector<std::string> KeyLineEndLst;  // a key paints to the line's end
    std::vector<std::string> KeyBegEndLst;   // "begin;end" pairs
    TKeyDrawingType KeyDrawingType = dtKeyShow;
    int ZOrder = 0;
    TColor DefKeyColor = clBlack;
    TColor KeyBrushColor = clWindow;
};

using TDrawRules = std::vector<TColorRule>;

class TColorMemo : public TMemo {
    Q_OBJECT
public:
    explicit TColorMemo(QWidget* parent = nullptr) : TMemo(parent) {}

    const TDrawRules& ColorRules() const { return FColorRules; }
    void setColorRules(const TDrawRules& rules) { FColorRules = rules; }

private:
    TDrawRules FColorRules;
};
