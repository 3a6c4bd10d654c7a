// The hot-spot markers and colours of a colour memo.
#pragma once

#include "colorlog/Colors.h"

class THotSpot {
public:
    void Assign(const THotSpot& Source);

    char BeginChar = char(30);
    char EndChar = char(31);
    TColor Color = clBlue;
    TColor MarkerColor = clWindow;
    bool Active = false;
    bool Underlined = true;
};
