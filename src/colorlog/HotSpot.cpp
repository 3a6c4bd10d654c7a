// Hot-spot settings and the hit test.
#include "colorlog/HotSpot.h"

#include <algorithm>

// Holds the marker settings, copied member by member, and finds the marked text around a column by
// searching for the markers on both sides of it.
void THotSpot::Assign(const THotSpot& Source) {
    *this = Source;
}

bool hotSpotAt(const THotSpot& hotSpot, std::string_view line, std::int64_t column,
               std::string* src) {
    const std::size_t col =
        std::size_t(std::clamp<std::int64_t>(column, 0, std::int64_t(line.size())));
    const std::string_view rest = line.substr(col);
    const std::string_view before = line.substr(0, col);
    const std::size_t e = rest.find(hotSpot.EndChar);
    const std::size_t b = rest.find(hotSpot.BeginChar);
    const bool hit = e != std::string_view::npos &&
                     (b == std::string_view::npos || b > e || hotSpot.BeginChar == hotSpot.EndChar);
    if (hit && src) {
        // With "[" and "]" as markers, column 3 of "a[bc]d" splits it into "a[b" and "c]d"; "b"
        // and "c" join to "bc".
        const std::size_t lastBegin = before.rfind(hotSpot.BeginChar);
        const std::string_view left =
            lastBegin == std::string_view::npos ? before : before.substr(lastBegin + 1);
        *src = std::string(left) + std::string(rest.substr(0, e));
    }
    return hit;
}
