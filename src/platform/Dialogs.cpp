// The three kinds of modal boxes: Qt's, the terminal's, and scripted ones.
#include "platform/Dialogs.h"

#include <QEventLoop>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

#include "platform/StdinLines.h"

namespace platform {
namespace {
QString fromBytes(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
std::string toBytes(const QString& s) {
    return s.toUtf8().toStdString();
}

void toStderr(const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), stderr);
    std::fflush(stderr);
}
}  // namespace

// --- Qt ---------------------------------------------------------------

bool TQtDialogs::askYesNo(const std::string& text, const std::string& caption) {
    QMessageBox box(QMessageBox::Question, fromBytes(caption), fromBytes(text),
                    QMessageBox::Yes | QMessageBox::No, parent_);
    // System-modal: the question stays above every window.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    return box.exec() == QMessageBox::Yes;
}

std::string TQtDialogs::inputBox(const std::string& caption, const std::string& prompt,
                                 const std::string& initial) {
    bool ok = false;
    QString text = QInputDialog::getText(parent_, fromBytes(caption), fromBytes(prompt),
                                         QLineEdit::Normal, fromBytes(initial), &ok);
    return ok ? toBytes(text) : initial;
}

void TQtDialogs::errorBox(const std::string& caption, const std::string& text) {
    QMessageBox::critical(parent_, fromBytes(caption), fromBytes(text));
}

// --- terminal ---------------------------------------------------------

bool TConsoleDialogs::askYesNo(const std::string& text, const std::string& caption) {
    if (input_.isTerminal()) toStderr(caption + ": " + text + " [y/N] ");
    auto line = input_.waitLine();
    return line && !line->empty() && (line->front() == 'y' || line->front() == 'Y');
}

std::string TConsoleDialogs::inputBox(const std::string& caption, const std::string& prompt,
                                      const std::string& initial) {
    if (input_.isTerminal()) toStderr(caption + ": " + prompt + " ");
    auto line = input_.waitLine();
    return line ? *line : initial;
}

void TConsoleDialogs::errorBox(const std::string& caption, const std::string& text) {
    toStderr(caption + ": " + text + "\n");
}

// --- scripted ---------------------------------------------------------

TScriptedDialogs::Answer TScriptedDialogs::next(const std::string& caption,
                                                const std::string& text) {
    ++asked_;
    lastCaption_ = caption;
    lastText_ = text;
    Answer a;
    if (!answers_.empty()) {
        a = std::move(answers_.front());
        answers_.pop_front();
    }
    QEventLoop loop;
    QTimer::singleShot(a.openForMs, &loop, &QEventLoop::quit);
    loop.exec();
    return a;
}

bool TScriptedDialogs::askYesNo(const std::string& text, const std::string& caption) {
    return next(caption, text).yes;
}

std::string TScriptedDialogs::inputBox(const std::string& caption, const std::string& prompt,
                                       const std::string& initial) {
    Answer a = next(caption, prompt);
    return a.confirmed ? a.text : initial;
}

void TScriptedDialogs::errorBox(const std::string& caption, const std::string& text) {
    next(caption, text);
}

}  // namespace platform
