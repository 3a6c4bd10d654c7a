// The modal boxes with answers given in advance.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/Dialogs.h"

class QEventLoop;

namespace platform {

// Answers given in advance, for tests. Each answer may keep the box open for
// a while, so that a test can let timers fire behind it. Error boxes take no
// answer: they are recorded and closed at once.
class TScriptedDialogs : public TDialogs {
public:
    struct Answer {
        bool yes = false;        // for askYesNo
        bool confirmed = false;  // for inputBox: false is Cancel
        std::string text;        // for inputBox
        int openForMs = 0;       // how long the box stays open

        static Answer Yes(int openForMs = 0) { return {true, false, {}, openForMs}; }
        static Answer No() { return {}; }
        static Answer Typed(std::string text) { return {false, true, std::move(text), 0}; }
        static Answer Cancel() { return {}; }
    };
    void push(Answer a) { answers_.push_back(std::move(a)); }
    int abandoned() const { return abandoned_; }
    const std::string& lastText() const { return lastText_; }
    const std::string& lastCaption() const { return lastCaption_; }
    // The texts of the error boxes shown, each with its caption before ": ".
    const std::vector<std::string>& errorsShown() const { return errors_; }

    bool askYesNo(const std::string& text, const std::string& caption) override;
    std::string inputBox(const std::string& caption, const std::string& prompt,
                         const std::string& initial) override;
    void errorBox(const std::string& text, const std::string& caption) override;
    // Answered as an input box: Typed(path) picks the path, Cancel cancels.
    std::string saveFileName(const std::string& caption, const std::string& suggested) override;
    void abandon() override;

private:
    // Waits as long as the next answer asks; `answered` is false when the
    // box was abandoned before.
    Answer next(const std::string& caption, const std::string& text, bool& answered);
    std::deque<Answer> answers_;  // none left: No, Cancel
    std::vector<QEventLoop*> open_;
    int abandoned_ = 0;
    std::string lastText_, lastCaption_;
    std::vector<std::string> errors_;
};

}  // namespace platform
