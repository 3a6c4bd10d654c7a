// What both of the program's faces do around a run: the terminal's (the
// program itself) and the window's (the program it becomes where a display
// is). The --log file, the signals, and the end of the program with the run.
#pragma once

#include <memory>

#include "app/Options.h"

class QCoreApplication;
class TScriptRun;

namespace platform {
class TOutputStream;
class TSignalWatcher;
}  // namespace platform

// The --log file, opened for appending, or none when the option is not
// given. False, with the reason written to `errors`, when it cannot be
// opened; a later failure to write is reported there once.
bool openLogFile(const TOptions& options, platform::TOutputStream& errors,
                 std::unique_ptr<platform::TOutputStream>& file);

// Every line the run logs goes to `file` too. With `timeStamps` each line
// starts with the local time by the run's clock and a blank, and each run
// with the line "TIME run of SCRIPT started TIME" before its
// "Pimbrel start...": a file that many runs append to tells them apart.
void logTo(TScriptRun& run, platform::TOutputStream& file, bool timeStamps);

// The event loop is left with the run's status once the run has ended.
void quitWithRun(TScriptRun& run, QCoreApplication& app);

// SIGUSR1 is "Run now", SIGINT stops a running console program or else
// ends the program, as SIGTERM does: with 128 and the signal's number.
void actOnSignals(platform::TSignalWatcher& watcher, TScriptRun& run);

// The program's status once its event loop has left with `status`: a log
// file that lost lines (a disk that stayed full) makes a run that ended
// well a failure; another status already says more. The log file is
// flushed first.
int finalStatus(int status, platform::TOutputStream* logFile);
