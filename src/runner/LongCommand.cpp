// A long command inside one line: painting and "Exit" go on, the rest waits.
#include "runner/LongCommand.h"

namespace {
constexpr std::chrono::milliseconds kShowEvery{100};
}  // namespace

TLongCommand::TLongCommand(TRunContext& run)
    : run_(run), watch_(run), nextShow_(std::chrono::steady_clock::now() + kShowEvery) {
    run_.holdRunNow(true);
}

TLongCommand::~TLongCommand() {
    run_.holdRunNow(false);
}

bool TLongCommand::keepShowing() {
    const auto now = std::chrono::steady_clock::now();
    if (now >= nextShow_) {
        run_.letEventsIn();
        nextShow_ = std::chrono::steady_clock::now() + kShowEvery;
    }
    return watch_.stillCurrent();
}
