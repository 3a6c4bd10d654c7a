// The terminal's side of a run.
#include "runner/TerminalMode.h"

#include <QMetaObject>
#include <QPointer>

#include "platform/Clock.h"
#include "platform/OutputStream.h"
#include "platform/Timer.h"
#include "runner/Progress.h"
#include "runner/ScriptRun.h"

TTerminalMode::TTerminalMode(TScriptRun& run, platform::TStdinLines& input,
                             platform::TOutputStream& output, platform::TOutputStream& prompts,
                             Painter painter, bool timeStamps, platform::TOutputStream* progress)
    : run_(run),
      input_(input),
      output_(output),
      prompts_(prompts),
      painter_(std::move(painter)),
      timeStamps_(timeStamps),
      progress_(progress) {
    // A prompt, and the progress line, follow the log lines written before.
    prompts_.tie(&output_);
    if (progress_) progress_->tie(&output_);
    // The run may outlive the terminal's side of it.
    run_.addLogSink(
        [self = QPointer<TTerminalMode>(this)](const TLogLine& line) {
            if (!self) return;
            self->eraseProgress();
            if (line.continued) {
                self->output_.writePiece({}, line.text, !line.goesOn);
                return;
            }
            // The stamp joins the mark, both short; the text, which may be
            // huge, is not copied.
            std::string head;
            if (self->timeStamps_) head = line.stamp() + ' ';
            if (!self->painter_)
                self->output_.writePiece(head.append(line.mark), line.text, !line.goesOn);
            else if (line.mark.empty())
                self->output_.writeLine(head, self->painter_(line.text));
            else
                self->output_.writeLine(head, self->painter_(line.whole()));
        },
        // Colours are found in whole lines.
        !painter_);
    connect(&run_, &TScriptRun::offerChanged, this, &TTerminalMode::offerClick);
    connect(&run_, &TScriptRun::runStarted, this, &TTerminalMode::forgetClick);
    connect(&run_, &TScriptRun::halted, this, &TTerminalMode::runHalted);
    // Without a progress line the run has nobody to tell, and no timer runs for it.
    if (progress_) connect(&run_, &TScriptRun::progressChanged, this, &TTerminalMode::showProgress);
}

void TTerminalMode::showProgress(const TWorkProgress& progress) {
    if (!progress_) return;
    const std::string text = progressText(progress);
    if (text.empty()) {
        eraseProgress();
        return;
    }
    progress_->write("\r" + text + "\033[K");
    progressShown_ = true;
}

void TTerminalMode::eraseProgress() {
    if (!progressShown_) return;
    progressShown_ = false;
    progress_->write("\r\033[K");
}

void TTerminalMode::offerClick() {
    // "Stop" is clicked by SIGINT, not by a line of input.
    if (run_.activity() != TScriptRun::TActivity::WaitingForClick || click_) return;
    eraseProgress();
    if (input_.isTerminal()) prompts_.write(std::string("[") + clickCaption(run_.offer()) + "] ");
    // Any line, or the end of input, is the click.
    click_ = input_.request([this](std::optional<std::string>) {
        click_ = 0;
        if (run_.activity() == TScriptRun::TActivity::WaitingForClick) run_.clickAction();
    });
}

void TTerminalMode::forgetClick() {
    // The line the user types next belongs to the new run.
    if (click_) input_.cancel(click_);
    click_ = 0;
}

void TTerminalMode::runHalted() {
    // Nobody can click "Run now" here but a signal; while a repeat is pending
    // the process waits for it, otherwise the halt is the end.
    if (run_.repeatTimer().Enabled()) return;
    QMetaObject::invokeMethod(
        &run_, [this] { run_.closeWith(1); }, Qt::QueuedConnection);
}
