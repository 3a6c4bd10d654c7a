// The hot-spot markers and colours of a colour memo.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// Whether column `column` of a display line is on a hot spot: an end marker
// stands at or right of it on the same line and no begin marker comes
// before that (or the two markers are one character). On a hit, `src` (when
// given) gets the hot spot's text on that line, without its markers.
bool hotSpotAt(const THotSpot& hotSpot, std::string_view line, std::int64_t column,
               std::string* src = nullptr);
