// The three kinds of modal boxes: Qt's, the terminal's, and scripted ones.
#include "platform/Dialogs.h"

#include <QEventLoop>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>

#include "platform/OutputStream.h"
#include "platform/StdinLines.h"

namespace platform {
namespace {
// Each question here holds its caller until an answer or abandon() ends the wait, and falls back
// to No or to the initial text. The Qt and scripted kinds list what is waiting, so that abandon()
// can end nested waits; the terminal kind cancels its wait for a line instead. Text passes to and
// from Qt as UTF-8.
QString fromBytes(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
std::string toBytes(const QString& s) {
    return s.toUtf8().toStdString();
}
}  // namespace

// --- Qt ---------------------------------------------------------------

int TQtDialogs::run(QDialog& box) {
    // Listed before exec(), because abandon() can reach the box only through this list while the
    // nested loop runs.
    open_.emplace_back(&box);
    const int result = box.exec();
    // Removed by address and not by position, since abandon() or another box may run during
    // exec(); entries whose box is already destroyed go too.
    std::erase_if(open_, [&](const QPointer<QDialog>& d) { return d.isNull() || d == &box; });
    return result;
}

bool TQtDialogs::askYesNo(const std::string& text, const std::string& caption) {
    QMessageBox box(QMessageBox::Question, fromBytes(caption), fromBytes(text),
                    QMessageBox::Yes | QMessageBox::No, parent_);
    // System-modal: the question stays above every window.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // An abandoned box ends with Rejected, which differs from Yes and so counts as No.
    return run(box) == QMessageBox::Yes;
}

std::string TQtDialogs::inputBox(const std::string& caption, const std::string& prompt,
                                 const std::string& initial) {
    QInputDialog box(parent_);
    box.setWindowTitle(fromBytes(caption));
    box.setLabelText(fromBytes(prompt));
    box.setTextValue(fromBytes(initial));
    // Whatever was typed into a cancelled or abandoned box is dropped.
    return run(box) == QDialog::Accepted ? toBytes(box.textValue()) : initial;
}

void TQtDialogs::errorBox(const std::string& text, const std::string& caption) {
    QMessageBox box(QMessageBox::Critical, fromBytes(caption), fromBytes(text), QMessageBox::Ok,
                    parent_);
    run(box);
}

void TQtDialogs::abandon() {
    // Innermost first: each box's exec() returns when control is back at it.
    for (auto it = open_.rbegin(); it != open_.rend(); ++it)
        if (*it) (*it)->done(QDialog::Rejected);
}

// --- terminal ---------------------------------------------------------

bool TConsoleDialogs::askYesNo(const std::string& text, const std::string& caption) {
    if (input_.isTerminal()) standardError().write(caption + ": " + text + " [y/N] ");
    auto line = input_.waitLine();
    // Only the first character counts: "yes" is Yes, while " y", an empty line and no line are No.
    return line && !line->empty() && (line->front() == 'y' || line->front() == 'Y');
}

std::string TConsoleDialogs::inputBox(const std::string& caption, const std::string& prompt,
                                      const std::string& initial) {
    if (input_.isTerminal()) standardError().write(caption + ": " + prompt + " ");
    auto line = input_.waitLine();
    return line ? *line : initial;
}

void TConsoleDialogs::errorBox(const std::string& text, const std::string& caption) {
    standardError().writeLine(caption + ": " + text);
}

void TConsoleDialogs::abandon() {
    input_.cancelWaits();
}

// --- scripted ---------------------------------------------------------

TScriptedDialogs::Answer TScriptedDialogs::next(const std::string& caption, const std::string& text,
                                                bool& answered) {
    lastCaption_ = caption;
    lastText_ = text;
    Answer a;
    // Once the script has run out, the default Answer is used, with its own openForMs.
    if (!answers_.empty()) {
        a = std::move(answers_.front());
        answers_.pop_front();
    }
    QEventLoop loop;
    open_.push_back(&loop);
    bool timedOut = false;
    // The loop is the timer's context, so when the box is abandoned early the timer's callback
    // goes with the loop and cannot touch the locals of a finished call.
    QTimer::singleShot(a.openForMs, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    loop.exec();
    std::erase(open_, &loop);
    answered = timedOut;  // else abandoned: No, or Cancel
    // An abandoned box has used up its scripted answer all the same; the following box takes the
    // one after it.
    return answered ? a : Answer{};
}

bool TScriptedDialogs::askYesNo(const std::string& text, const std::string& caption) {
    bool answered = false;
    return next(caption, text, answered).yes;
}

std::string TScriptedDialogs::inputBox(const std::string& caption, const std::string& prompt,
                                       const std::string& initial) {
    bool answered = false;
    Answer a = next(caption, prompt, answered);
    return a.confirmed ? a.text : initial;
}

void TScriptedDialogs::errorBox(const std::string& text, const std::string& caption) {
    errors_.push_back(caption + ": " + text);
}

void TScriptedDialogs::abandon() {
    // quit() only tells a loop to end. Its entry leaves the list in next(), after exec() has
    // returned, so the list does not change during this walk.
    for (QEventLoop* loop : open_) {
        ++abandoned_;
        loop->quit();
    }
}

}  // namespace platform
