// The modal boxes the runner shows. Every implementation waits in a nested
// event loop, as a modal box does, so timers and menus stay live meanwhile.
#pragma once

#include <deque>
#include <memory>
#include <string>

class QWidget;

namespace platform {

class TStdinLines;

class TDialogs {
public:
    virtual ~TDialogs() = default;
    // A question with Yes and No that stays above every window; true for Yes.
    virtual bool askYesNo(const std::string& text, const std::string& caption) = 0;
    // The text the user confirmed, or `initial` when the box was cancelled.
    virtual std::string inputBox(const std::string& caption, const std::string& prompt,
                                 const std::string& initial) = 0;
    virtual void errorBox(const std::string& caption, const std::string& text) = 0;
};

// Real Qt dialogs, owned by nobody but parented to `parent` while open.
class TQtDialogs : public TDialogs {
public:
    explicit TQtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    bool askYesNo(const std::string& text, const std::string& caption) override;
    std::string inputBox(const std::string& caption, const std::string& prompt,
                         const std::string& initial) override;
    void errorBox(const std::string& caption, const std::string& text) override;

private:
    QWidget* parent_;
};

// The user's side on a terminal: one line of standard input per question,
// prompts on standard error.
class TConsoleDialogs : public TDialogs {
public:
    explicit TConsoleDialogs(TStdinLines& input) : input_(input) {}
    bool askYesNo(const std::string& text, const std::string& caption) override;
    std::string inputBox(const std::string& caption, const std::string& prompt,
                         const std::string& initial) override;
    void errorBox(const std::string& caption, const std::string& text) override;

private:
    TStdinLines& input_;
};

// Answers given in advance, for tests. Each answer may keep the box open for
// a while, so that a test can let timers fire behind it.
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
    int asked() const { return asked_; }
    const std::string& lastText() const { return lastText_; }
    const std::string& lastCaption() const { return lastCaption_; }

    bool askYesNo(const std::string& text, const std::string& caption) override;
    std::string inputBox(const std::string& caption, const std::string& prompt,
                         const std::string& initial) override;
    void errorBox(const std::string& caption, const std::string& text) override;

private:
    Answer next(const std::string& caption, const std::string& text);
    std::deque<Answer> answers_;  // none left: No, Cancel
    int asked_ = 0;
    std::string lastText_, lastCaption_;
};

}  // namespace platform
