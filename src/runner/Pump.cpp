// The start of a run, the line pump, and running the script again.
#include <QMetaObject>
#include <QPushButton>
#include <QShowEvent>

#include "console/GUI2Console.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/FileLayer.h"
#include "platform/Timer.h"
#include "runner/Unit1.h"

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TForm1::FormShow() {
    if (Timer2->Enabled() || !state_.StartPending) return;
    state_.StartPending = false;
    startRun();
    log("Pimbrel start...");
    std::string name = commandLine_.ParamStr(1);
    log(name);
    if (commandLine_.ParamCount() == 0) {
        log("ERROR: There are no parameters found");
        name = defaultScript();
        log("Try to find " + name);
    }
    if (name == "/?") {
        log("Quick help:");
        help();
        log("Have a nice job!");
        offerButton1("Ok");
        state_.Ready = true;
        state_.Finished = false;
        state_.Waiting = false;
        return;
    }
    // The file named at the start, wherever GOTODIR has gone since; its
    // letter case is looked up again, as the file may be new.
    if (!state_.ScriptFile.open(services_.files.resolve(scriptPath_))) {
        const std::string& self = commandLine_.programPath;
        log("ERROR: Can not find " + name);
        log("NOTE: Type \"" + self.substr(std::size_t(rpos(self, '/'))) +
            " /?\" for the quick help");
        log("Script halt");
        if (commandLine_.ParamCount() == 0) regbutt1->setVisible(true);
        halted_ = true;
        emit halted();
        return;
    }
    noteLfLineEnds();
    Timer1->setEnabled(true);
    state_.Ready = true;
    state_.Finished = false;
    state_.Waiting = false;
}

std::string TForm1::defaultScript() const {
    // Beside the program: its path with ".pmb" in place of its extension,
    // or appended when it has none.
    const std::string& self = commandLine_.programPath;
    int slash = rpos(self, '/');
    int dot = rpos(self, '.');
    return (dot > slash ? self.substr(0, std::size_t(dot - 1)) : self) + ".pmb";
}

void TForm1::startRun() {
    ++runId_;
    halted_ = false;
    // The program of the run before would run on into this one.
    if (Console1->Running()) stopConsole();
    // A question of the run before is void: its box closes now, and the
    // user's next answer belongs to this run.
    services_.dialogs.abandon();
    emit runStarted();
}

void TForm1::noteLfLineEnds() {
    // A line ends at CR only; a script saved with LF alone would run as one
    // line without a word.
    try {
        const std::string first = state_.ScriptFile.readLine();
        state_.ScriptFile.rewind();
        if (first.find('\n') != std::string::npos)
            log("NOTE: Lines of this script end in LF alone; Pimbrel ends a line at CR (save it "
                "with CR LF line ends)");
    } catch (const platform::EInOutError&) {
        // The pump's first read meets the same failure and halts the run.
    }
}

void TForm1::Timer1Timer() {
    try {
        auto mayRun = [this] {
            return state_.Ready && !state_.Finished && !state_.Waiting &&
                   state_.ScriptFile.isOpen();
        };
        if (mayRun() && !state_.ScriptFile.eof()) Operation(state_.ScriptFile.readLine());
        if (mayRun() && state_.ScriptFile.eof()) {
            state_.ScriptFile.close();
            if (Timer2->Enabled()) {
                Timer1->setEnabled(false);
                Tray1->HideApplication();
            } else {
                closeWith(0);
            }
        }
    } catch (const platform::EInOutError& e) {
        // The script (or a file a command did not test) failed under us:
        // say so and halt, as any run that cannot go on.
        log(std::string("ERROR: ") + e.what());
        haltRun();
    }
}

void TForm1::haltRun() {
    state_.Ready = false;
    halted_ = true;
    log("Script halt");
    emit halted();
}

void TForm1::haltOnIoError(int error) {
    const unsigned run = runId_;
    services_.dialogs.errorBox(platform::ioErrorText(error), "Pimbrel");
    // "Run now", the repeat or "Exit" came while the box was open: the run
    // this error belonged to is gone.
    if (run != runId_) return;
    state_.Ready = false;
    halted_ = true;
    emit halted();
}

void TForm1::Timer2Timer() {
    Runnow1Click();
}

void TForm1::holdRunNow(bool hold) {
    runNowHeld_ = hold;
    if (hold || !runNowWaiting_) return;
    runNowWaiting_ = false;
    // After the line that held it has returned, not inside it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!closing_) Runnow1Click();
        },
        Qt::QueuedConnection);
}

void TForm1::Runnow1Click() {
    if (runNowHeld_) {
        runNowWaiting_ = true;
        return;
    }
    Tray1->ShowApplication();
    Timer2->setEnabled(false);
    state_.StartPending = true;
    FormShow();
}
