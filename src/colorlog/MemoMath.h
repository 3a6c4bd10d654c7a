// Integer helpers the memo's sources share: pixel arithmetic on 64-bit positions.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace memo_math {

// Pixel coordinates of far lines and columns leave the int range; Qt takes ints.
inline int clampToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// Rounds toward minus infinity, so that a pixel above the view maps to the row above.
inline int floorDiv(int a, int b) {
    const int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace memo_math
