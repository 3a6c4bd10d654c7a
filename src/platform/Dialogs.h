// The modal boxes the runner shows. Every implementation waits in a nested
// event loop, as a modal box does, so timers and menus stay live meanwhile;
// a box that the run no longer needs is closed by abandon().
#pragma once

#include <string>

namespace platform {

class TDialogs {
public:
    virtual ~TDialogs() = default;
    // A question with Yes and No that stays above every window; true for Yes.
    virtual bool askYesNo(const std::string& text, const std::string& caption) = 0;
    // The text the user confirmed, or `initial` when the box was cancelled.
    virtual std::string inputBox(const std::string& caption, const std::string& prompt,
                                 const std::string& initial) = 0;
    // A failure the run cannot go on from, until the user has read it.
    virtual void errorBox(const std::string& text, const std::string& caption) = 0;
    // The path of a file to write, which the user picked (a file there is
    // replaced once confirmed), starting at `suggested`; "" when cancelled.
    // Where no one can pick a file (the terminal) it is always cancelled.
    virtual std::string saveFileName(const std::string& caption, const std::string& suggested) {
        (void)caption;
        (void)suggested;
        return {};
    }
    // Closes every box open now: each open call returns at once (No, or its
    // initial text), and the user's next answer goes to the next box asked.
    virtual void abandon() = 0;
};

}  // namespace platform
