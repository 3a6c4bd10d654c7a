// What one paint's scan fills besides the descriptors: the covered range, the
// array the OnDraw event fills, and where the scanned buffer starts in the
// whole text. The control owns one; the terminal's painter owns its own.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "colorlog/KeyDescr.h"

class TColorRule;

class TScanState {
public:
    // Sender is the rule being scanned; the records are offsets from FromPos.
    using TDrawEvent = std::function<void(TColorRule* Sender, const char* FromPos,
                                          std::span<TKeyDescr> A, int& ItemsCount)>;

    // The size of the OnDraw array; 0 or below: no array, no event keys.
    int ColorLimMax() const { return FColorLimMax; }
    void setColorLimMax(int value);
    // The OnDraw array: ColorLimMax records while that is above 0.
    std::span<TKeyDescr> DrawBuf() { return FDrawBuf; }

    // Index in the whole text of the first character of the buffer being
    // scanned; 0 when the buffer is the whole text.
    std::int64_t TextBase() const { return FTextBase; }
    void setTextBase(std::int64_t base) { FTextBase = base; }

    // The stretch of text that the descriptors of this paint cover; -1 for
    // both while none was written.
    std::int64_t MinPos() const { return FMinPos; }
    std::int64_t MaxPos() const { return FMaxPos; }
    void widenCoveredRange(std::int64_t start, std::int64_t end);
    void resetCoveredRange() { FMinPos = FMaxPos = -1; }

    TDrawEvent OnDraw;

private:
    std::int64_t FMinPos = -1;
    std::int64_t FMaxPos = -1;
    int FColorLimMax = 0;
    std::vector<TKeyDescr> FDrawBuf;
    std::int64_t FTextBase = 0;
};
