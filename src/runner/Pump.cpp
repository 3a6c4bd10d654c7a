// The start of a run, the line pump, and running the script again.
#include <QPushButton>
#include <QShowEvent>

#include "platform/Errors.h"
#include "platform/Timer.h"
#include "runner/Unit1.h"

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TForm1::FormShow() {
    if (Timer2->Enabled() || !StartPending_) return;
    StartPending_ = false;
    ++runId_;
    log("Pimbrel start...");
    std::string name = commandLine_.ParamStr(1);
    log(name);
    if (commandLine_.ParamCount() == 0) {
        log("ERROR: There are no parameters found");
        // The default script sits beside the program: its path with ".pmb"
        // in place of its extension, or appended when it has none.
        const std::string& self = commandLine_.programPath;
        int slash = rpos(self, '/');
        int dot = rpos(self, '.');
        name = (dot > slash ? self.substr(0, std::size_t(dot - 1)) : self) + ".pmb";
        log("Try to find " + name);
    }
    if (name == "/?") {
        log("Quick help:");
        help();
        log("Have a nice job!");
        setButton1("Ok");
        Ready_ = true;
        Finished_ = false;
        Waiting_ = false;
        return;
    }
    if (!ScriptFile.open(name)) {
        const std::string& self = commandLine_.programPath;
        log("ERROR: Can not find " + name);
        log("NOTE: Type \"" + self.substr(std::size_t(rpos(self, '/'))) +
            " /?\" for the quick help");
        log("Script halt");
        if (commandLine_.ParamCount() == 0) regbutt1->setVisible(true);
        emit halted();
        return;
    }
    Timer1->setEnabled(true);
    Ready_ = true;
    Finished_ = false;
    Waiting_ = false;
}

void TForm1::Timer1Timer() {
    try {
        auto mayRun = [this] { return Ready_ && !Finished_ && !Waiting_ && ScriptFile.isOpen(); };
        if (mayRun() && !ScriptFile.eof()) Operation(ScriptFile.readLine());
        if (mayRun() && ScriptFile.eof()) {
            ScriptFile.close();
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
    Ready_ = false;
    log("Script halt");
    emit halted();
}

void TForm1::Timer2Timer() {
    Runnow1Click();
}

void TForm1::Runnow1Click() {
    Tray1->ShowApplication();
    Timer2->setEnabled(false);
    StartPending_ = true;
    FormShow();
}
