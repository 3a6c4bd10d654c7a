// The modal boxes the runner shows. Every implementation waits in a nested
// event loop, as a modal box does, so timers and menus stay live meanwhile;
// a box that the run no longer needs is closed by abandon().
#pragma once

#include <QPointer>
#include <deque>
#include <string>
#include <vector>

class QDialog;
class QEventLoop;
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
    // A failure the run cannot go on from, until the user has read it.
    virtual void errorBox(const std::string& text, const std::string& caption) = 0;
    // Closes every box open now: each open call returns at once (No, or its
    // initial text), and the user's next answer goes to the next box asked.
    virtual void abandon() = 0;
};

// Real Qt dialogs, parented to `parent` while open.
class TQtDialogs : public TDialogs {
public:
    explicit TQtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    bool askYesNo(const std::string& text, const std::string& caption) override;
    std::string inputBox(const std::string& caption, const std::string& prompt,
                         const std::string& initial) override;
    void errorBox(const std::string& text, const std::string& caption) override;
    void abandon() override;

private:
    int run(QDialog& box);
    QWidget* parent_;
    std::vector<QPointer<QDialog>> open_;  // nested boxes, innermost last
};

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
