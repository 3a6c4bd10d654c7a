// The modal boxes on a terminal.
#pragma once

#include <string>

#include "platform/Dialogs.h"

namespace platform {

class TStdinLines;

// The user's side on a terminal: one line of standard input per question,
// prompts and errors on standard error.
class TConsoleDialogs : public TDialogs {
public:
    explicit TConsoleDialogs(TStdinLines& input) : input_(input) {}
    bool askYesNo(const std::string& text, const std::string& caption) override;
    std::string inputBox(const std::string& caption, const std::string& prompt,
                         const std::string& initial) override;
    void errorBox(const std::string& text, const std::string& caption) override;
    void abandon() override;

private:
    TStdinLines& input_;
};

}  // namespace platform
