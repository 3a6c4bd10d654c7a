// The terminal's side of the main window.
#include "runner/ConsoleFront.h"

#include <QMetaObject>
#include <QToolButton>
#include <cstdio>

#include "platform/OutputStream.h"
#include "platform/StdinLines.h"
#include "platform/Timer.h"
#include "runner/Unit1.h"

TConsoleFront::TConsoleFront(TForm1& form, platform::TStdinLines& input,
                             platform::TOutputStream& output, Painter painter)
    : form_(form), input_(input), output_(output), painter_(std::move(painter)) {
    form_.addLogSink([this](std::string_view line) {
        if (painter_)
            output_.writeLine(painter_(line));
        else
            output_.writeLine(line);
    });
    connect(&form_, &TForm1::button1Offered, this, &TConsoleFront::offerClick);
    connect(&form_, &TForm1::halted, this, &TConsoleFront::runHalted);
}

void TConsoleFront::offerClick() {
    // "Stop" is clicked by SIGINT, not by a line of input.
    QString caption = form_.Button1->text();
    if (caption != "Continue" && caption != "Close" && caption != "Ok") return;
    if (clickPending_) return;
    clickPending_ = true;
    if (input_.isTerminal()) {
        std::string prompt = "[" + caption.toStdString() + "] ";
        std::fwrite(prompt.data(), 1, prompt.size(), stderr);
        std::fflush(stderr);
    }
    // Any line, or the end of input, is the click.
    input_.request([this](std::optional<std::string>) {
        clickPending_ = false;
        QString now = form_.Button1->text();
        if (form_.Button1->isEnabled() && (now == "Continue" || now == "Close" || now == "Ok"))
            form_.Button1->click();
    });
}

void TConsoleFront::runHalted() {
    // Nobody can click "Run now" here but a signal; while a repeat is pending
    // the process waits for it, otherwise the halt is the end.
    if (form_.Timer2->Enabled()) return;
    QMetaObject::invokeMethod(
        &form_, [this] { form_.closeWith(1); }, Qt::QueuedConnection);
}
