// The scan's state.
#include "colorlog/ScanState.h"

void TScanState::setColorLimMax(int value) {
    if (value == FColorLimMax) return;
    FDrawBuf.clear();
    if (value > 0) FDrawBuf.resize(std::size_t(value));
    FColorLimMax = value;
}

void TScanState::widenCoveredRange(std::int64_t start, std::int64_t end) {
    if (FMinPos < 0 || start < FMinPos) FMinPos = start;
    if (FMaxPos < 0 || end > FMaxPos) FMaxPos = end;
}
