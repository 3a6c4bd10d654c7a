// The scan's state.
#include "colorlog/ScanState.h"

void TScanState::setColorLimMax(int value) {
    if (value == colorLimMax_) return;
    // Emptied first, so that resize builds every record anew.
    drawBuf_.clear();
    if (value > 0) drawBuf_.resize(std::size_t(value));
    colorLimMax_ = value;
}

void TScanState::widenCoveredRange(std::int64_t start, std::int64_t end) {
    // A negative bound counts as unset, so the first stretch replaces both.
    if (minPos_ < 0 || start < minPos_) minPos_ = start;
    if (maxPos_ < 0 || end > maxPos_) maxPos_ = end;
}
