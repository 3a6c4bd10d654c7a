// A command that runs for long within one line, such as a copy of many
// files: the log stays painted meanwhile and "Exit" takes effect between its
// steps; everything else waits until the line is done, as the timers do.
#pragma once

#include <chrono>

#include "runner/RunContext.h"

class TLongCommand {
public:
    explicit TLongCommand(TRunContext& run);
    ~TLongCommand();
    TLongCommand(const TLongCommand&) = delete;
    TLongCommand& operator=(const TLongCommand&) = delete;

    // Between two steps, and between the pieces of a large one: at most every
    // 100 ms the window paints and "Exit" (the menu, a signal, closing the
    // window) gets in. False once the run has ended: the command stops here.
    bool keepShowing();

private:
    TRunContext& run_;
    const TRunWatch watch_;
    std::chrono::steady_clock::time_point nextShow_;
};
