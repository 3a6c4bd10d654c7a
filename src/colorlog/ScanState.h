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
    int ColorLimMax() const { return colorLimMax_; }
    void setColorLimMax(int value);
    // The OnDraw array: ColorLimMax records while that is above 0.
    std::span<TKeyDescr> DrawBuf() { return drawBuf_; }

    // Index in the whole text of the first character of the buffer being
    // scanned; 0 when the buffer is the whole text.
    std::int64_t TextBase() const { return textBase_; }
    void setTextBase(std::int64_t base) { textBase_ = base; }

    // The stretch of text that the descriptors of this paint cover; -1 for
    // both while none was written.
    std::int64_t MinPos() const { return minPos_; }
    std::int64_t MaxPos() const { return maxPos_; }
    void widenCoveredRange(std::int64_t start, std::int64_t end);
    void resetCoveredRange() { minPos_ = maxPos_ = -1; }

    TDrawEvent OnDraw;

private:
    std::int64_t minPos_ = -1;
    std::int64_t maxPos_ = -1;
    int colorLimMax_ = 0;
    std::vector<TKeyDescr> drawBuf_;
    std::int64_t textBase_ = 0;
};
