// The terminal's side of the main window.
#include "runner/TerminalMode.h"

#include <QMetaObject>
#include <QToolButton>

#include "colorlog/ColMemo.h"
#include "platform/OutputStream.h"
#include "platform/Timer.h"
#include "runner/Unit1.h"

TTerminalMode::TTerminalMode(TForm1& form, platform::TStdinLines& input,
                             platform::TOutputStream& output, platform::TOutputStream& prompts,
                             Painter painter)
    : form_(form), input_(input), output_(output), prompts_(prompts), painter_(std::move(painter)) {
    // Nobody sees the window: it is neither laid out nor painted, and the
    // log keeps its lines without a view.
    form_.setUpdatesEnabled(false);
    // A prompt follows the log lines written before it.
    prompts_.tie(&output_);
    form_.Memo1->setViewShown(false);
    form_.addLogSink([this](std::string_view line) {
        if (painter_)
            output_.writeLine(painter_(line));
        else
            output_.writeLine(line);
    });
    connect(&form_, &TForm1::button1Offered, this, &TTerminalMode::offerClick);
    connect(&form_, &TForm1::runStarted, this, &TTerminalMode::forgetClick);
    connect(&form_, &TForm1::halted, this, &TTerminalMode::runHalted);
}

void TTerminalMode::offerClick() {
    // "Stop" is clicked by SIGINT, not by a line of input.
    if (form_.activity() != TForm1::TActivity::WaitingForClick || click_) return;
    if (input_.isTerminal()) prompts_.write("[" + form_.Button1->text().toStdString() + "] ");
    // Any line, or the end of input, is the click.
    click_ = input_.request([this](std::optional<std::string>) {
        click_ = 0;
        if (form_.activity() == TForm1::TActivity::WaitingForClick) form_.Button1->click();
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
    if (form_.Timer2->Enabled()) return;
    QMetaObject::invokeMethod(
        &form_, [this] { form_.closeWith(1); }, Qt::QueuedConnection);
}
