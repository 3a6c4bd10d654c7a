// Around a run, in the terminal and in the window.
#include "app/Session.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <csignal>
#include <string>

#include "platform/Errors.h"
#include "platform/OutputStream.h"
#include "platform/SignalWatcher.h"
#include "runner/ScriptRun.h"

bool openLogFile(const TOptions& options, platform::TOutputStream& errors,
                 std::unique_ptr<platform::TOutputStream>& file) {
    if (options.logFile.empty()) return true;
    int error = 0;
    file = platform::TOutputStream::openAppend(options.logFile, error);
    if (!file) {
        errors.writeLine("pimbrel: " + options.logFile + ": " + platform::systemMessage(error));
        return false;
    }
    file->onFirstFailure([&errors, name = options.logFile](int failure) {
        errors.writeLine("pimbrel: cannot write to " + name + ": " +
                         platform::systemMessage(failure));
    });
    return true;
}

void logTo(TScriptRun& run, platform::TOutputStream& file) {
    run.addLogSink([&file](const TLogLine& line) { file.writeLine(line.mark, line.text); });
}

void quitWithRun(TScriptRun& run, QCoreApplication& app) {
    QObject::connect(&run, &TScriptRun::ended, &app, [&app](int code) {
        QMetaObject::invokeMethod(
            &app, [&app, code] { app.exit(code); }, Qt::QueuedConnection);
    });
}

void actOnSignals(platform::TSignalWatcher& watcher, TScriptRun& run) {
    QObject::connect(&watcher, &platform::TSignalWatcher::raised, &run, [&run](int signo) {
        if (signo == SIGUSR1) {
            run.runNow();
        } else if (signo == SIGINT &&
                   run.activity() == TScriptRun::TActivity::RunningConsoleProgram) {
            run.clickAction();  // "Stop"
        } else {
            run.exitWith(128 + signo);  // "Exit"
        }
    });
}

int finalStatus(int status, platform::TOutputStream* logFile) {
    if (logFile) logFile->flush();
    return status == 0 && logFile && logFile->lost() ? 1 : status;
}
