// Around a run, in the terminal and in the window.
#include "app/Session.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <csignal>
#include <memory>
#include <string>

#include "platform/Ascii.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/OutputStream.h"
#include "platform/SignalWatcher.h"
#include "runner/ScriptRun.h"

// A true result with `file` still null means no log was asked for, so callers test the pointer
// before they use it.
bool openLogFile(const TOptions& options, platform::TOutputStream& errors,
                 std::unique_ptr<platform::TOutputStream>& file) {
    if (options.logFile.empty()) return true;
    int error = 0;
    file = platform::TOutputStream::openAppend(options.logFile, error);
    if (!file) {
        errors.writeLine("pimbrel: " + options.logFile + ": " + platform::systemMessage(error));
        return false;
    }
    // The handler can run long after this call returns, so it keeps its own copy of the name;
    // `errors` is held by reference and must outlive `file`.
    file->onFirstFailure([&errors, name = options.logFile](int failure) {
        errors.writeLine("pimbrel: cannot write to " + name + ": " +
                         platform::systemMessage(failure));
    });
    return true;
}

void logTo(TScriptRun& run, platform::TOutputStream& file, bool timeStamps) {
    if (!timeStamps) {
        // A line can arrive in pieces: one that goes on leaves the line in the file open for the
        // next.
        run.addLogSink(
            [&file](const TLogLine& line) { file.writePiece(line.mark, line.text, !line.goesOn); },
            true);
        return;
    }
    // A run's first line is its "Pimbrel start...": the run line goes
    // before it, with that line's moment as the run's start.
    auto runStarting = std::make_shared<bool>(false);
    // This connection sets the flag and the sink below clears it. Both lambdas outlive this call,
    // so they share the bool through the pointer.
    QObject::connect(&run, &TScriptRun::runStarted, &run, [runStarting] { *runStarting = true; });
    run.addLogSink(
        [&run, &file, runStarting](const TLogLine& line) {
            // The line's moment is its first piece's.
            if (line.continued) {
                // A stamp or mark here would land in the middle of the line.
                file.writePiece({}, line.text, !line.goesOn);
                return;
            }
            std::string head = line.stamp();
            if (*runStarting) {
                *runStarting = false;
                file.writeLine(head + " run of " + platform::controlsShown(run.scriptPath()) +
                               " started " + head);
            }
            // The blank is added only now because the run line above uses the bare stamp twice.
            head += ' ';
            file.writePiece(head.append(line.mark), line.text, !line.goesOn);
        },
        true);
}

void quitWithRun(TScriptRun& run, QCoreApplication& app) {
    QObject::connect(&run, &TScriptRun::ended, &app, [&app](int code) {
        // The terminal calls run.start() before app.exec(), and exit() does nothing while no event
        // loop runs. Queued, the call waits for the loop, even if the run ends at once.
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
            // SIGINT with no console program running gives 130 (128 + 2), SIGTERM 143.
            run.exitWith(128 + signo);  // "Exit"
        }
    });
}

int finalStatus(int status, platform::TOutputStream* logFile) {
    if (logFile) logFile->flush();
    return status == 0 && logFile && logFile->lost() ? 1 : status;
}
