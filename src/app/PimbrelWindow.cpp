// The window's face of Pimbrel: the program that pimbrel becomes where a
// display is, with the window system, its fonts and pictures. It is started
// as
//   pimbrel-window NAME PROGRAM [ARGUMENT...]
// NAME being what pimbrel was started as, PROGRAM its full path (the run's
// argument 0: the default script and the association name pimbrel, not
// this program) and the arguments as pimbrel got them.
#include <QApplication>
#include <QIcon>
#include <memory>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/Session.h"
#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "platform/Environment.h"
#include "platform/FileLayer.h"
#include "platform/OutputStream.h"
#include "platform/PosixFileSystem.h"
#include "platform/Process.h"
#include "platform/QtDialogs.h"
#include "platform/QtStart.h"
#include "platform/Screen.h"
#include "platform/SignalWatcher.h"
#include "platform/StdinLines.h"
#include "runner/Form1.h"
#include "runner/ScriptRun.h"

int main(int argc, char** argv) {
    platform::TSignalWatcher::holdSignals();
    platform::TOutputStream& err = platform::standardError();
    if (argc < 2) {
        err.writeLine("pimbrel-window: pimbrel starts this program where a display is");
        return 2;
    }
    // The process stays pimbrel to ps and killall, as it was started.
    const std::string program = argv[1];
    platform::nameProcess(program.substr(program.rfind('/') + 1));
    // pimbrel has refused a wrong command line already.
    std::vector<std::string> args{argv[0]};
    args.insert(args.end(), argv + 2, argv + argc);
    const TOptions options = parseOptions(args);

    platform::TQtArguments qtArguments(argv[0]);
    QApplication app(qtArguments.argc(), qtArguments.argv());
    // The name is for boxes and the taskbar; no display name, which Qt
    // would append to the window's title.
    QApplication::setApplicationName("Pimbrel");
    QApplication::setQuitOnLastWindowClosed(false);
    platform::nameDesktopEntry();
    QApplication::setWindowIcon(platform::programIcon());

    std::unique_ptr<platform::TOutputStream> logFile;
    if (!openLogFile(options, err, logFile)) return 2;

    platform::TStdinLines input(0);
    platform::TQtDialogs dialogs;
    platform::TPosixFileSystem disk;
    platform::TFileLayer files(disk);
    TScriptRun run(platform::TCommandLine{program, options.args},
                   {dialogs, platform::processEnvironment(), platform::systemClock(), files});
    if (options.scriptFolder) run.runInScriptFolder();
    TForm1 window(run);
    dialogs.setParent(&window);
    quitWithRun(run, app);
    if (logFile) logTo(run, *logFile, options.timeStamps);

    platform::TSignalWatcher watcher;
    actOnSignals(watcher, run);

    window.show();
    return finalStatus(app.exec(), logFile.get());
}
