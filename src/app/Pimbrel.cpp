// Pimbrel: runs a .pmb script line by line into a coloured log, in a window
// when a display is available and in the terminal otherwise.
#include <QApplication>
#include <QMetaObject>
#include <csignal>
#include <memory>
#include <string>

#include "app/CheckMode.h"
#include "app/Options.h"
#include "app/Version.h"
#include "colorlog/ColorMemo.h"
#include "colorlog/TerminalPainter.h"
#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "platform/ConsoleDialogs.h"
#include "platform/Environment.h"
#include "platform/Errors.h"
#include "platform/FileLayer.h"
#include "platform/OutputStream.h"
#include "platform/PosixFileSystem.h"
#include "platform/QtDialogs.h"
#include "platform/Screen.h"
#include "platform/SignalWatcher.h"
#include "platform/StdinLines.h"
#include "runner/Form1.h"
#include "runner/ScriptRun.h"
#include "runner/TerminalMode.h"

namespace {

// Colours for the terminal by the log's own rules, when they are wanted.
std::unique_ptr<TTerminalPainter> terminalPainter(const TOptions& options, const TForm1& form,
                                                  const platform::TEnvironment& env) {
    if (!colorWanted(options.color, platform::standardOutput().isTerminal(), env.get("NO_COLOR"),
                     env.get("TERM")))
        return nullptr;
    const std::string depth = env.get("COLORTERM");
    return std::make_unique<TTerminalPainter>(form.logView()->ColorRules(),
                                              depth == "truecolor" || depth == "24bit"
                                                  ? TTerminalPainter::Depth::TrueColor
                                                  : TTerminalPainter::Depth::Colors16);
}

}  // namespace

int main(int argc, char** argv) {
    platform::TSignalWatcher::holdSignals();
    platform::TOutputStream& out = platform::standardOutput();
    platform::TOutputStream& err = platform::standardError();
    TOptions options = parseOptions(std::vector<std::string>(argv, argv + argc));
    if (!options.error.empty()) {
        err.write("pimbrel: " + options.error + "\n" + usageText());
        return 2;
    }
    if (options.help) {
        out.write(usageText());
        return 0;
    }
    if (options.version) {
        out.writeLine(std::string("Pimbrel ") + kPimbrelVersion);
        return 0;
    }
    if (options.check) return runCheck(options.args);

    platform::TProcessEnvironment& environment = platform::processEnvironment();
    const bool console = options.console || !platform::displayAvailable(environment);
    // The form and its components exist in console mode too, on Qt's
    // offscreen platform, so that both modes run the same code.
    platform::TQtArguments qtArguments(argv[0]);
    if (console) qtArguments.useOffscreenPlatform();

    QApplication app(qtArguments.argc(), qtArguments.argv());
    // The name is for boxes and the taskbar; no display name, which Qt
    // would append to the window's title.
    QApplication::setApplicationName("Pimbrel");
    QApplication::setQuitOnLastWindowClosed(false);
    platform::nameDesktopEntry();
    QApplication::setWindowIcon(platform::programIcon());

    std::unique_ptr<platform::TOutputStream> logFile;
    if (!options.logFile.empty()) {
        int error = 0;
        logFile = platform::TOutputStream::openAppend(options.logFile, error);
        if (!logFile) {
            err.writeLine("pimbrel: " + options.logFile + ": " + platform::systemMessage(error));
            return 2;
        }
        logFile->onFirstFailure([&err, name = options.logFile](int failure) {
            err.writeLine("pimbrel: cannot write to " + name + ": " +
                          platform::systemMessage(failure));
        });
    }

    platform::TStdinLines input(0);
    std::unique_ptr<platform::TDialogs> dialogs;
    platform::TQtDialogs* qtDialogs = nullptr;
    if (console) {
        dialogs = std::make_unique<platform::TConsoleDialogs>(input);
    } else {
        auto qt = std::make_unique<platform::TQtDialogs>();
        qtDialogs = qt.get();
        dialogs = std::move(qt);
    }

    platform::TCommandLine commandLine{platform::programPath(), options.args};
    if (commandLine.programPath.empty()) commandLine.programPath = argv[0];
    platform::TPosixFileSystem disk;
    platform::TFileLayer files(disk);
    TScriptRun run(commandLine, {*dialogs, environment, platform::systemClock(), files});
    if (options.scriptFolder) run.runInScriptFolder();
    TForm1 window(run);
    if (qtDialogs) qtDialogs->setParent(&window);
    QObject::connect(&run, &TScriptRun::ended, &app, [&app](int code) {
        QMetaObject::invokeMethod(
            &app, [&app, code] { app.exit(code); }, Qt::QueuedConnection);
    });
    if (logFile)
        run.addLogSink(
            [&logFile](const TLogLine& line) { logFile->writeLine(line.mark, line.text); });

    std::unique_ptr<TTerminalPainter> painter;
    std::unique_ptr<TTerminalMode> terminal;
    if (console) {
        window.stopShowing();
        painter = terminalPainter(options, window, environment);
        TTerminalMode::Painter paint;
        if (painter) paint = [&painter](std::string_view line) { return painter->paint(line); };
        terminal = std::make_unique<TTerminalMode>(run, input, out, err, std::move(paint));
    }

    platform::TSignalWatcher watcher;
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

    window.show();
    const int status = app.exec();
    // A log file that lost lines (a disk that stayed full) makes a run that
    // ended well a failure; another status already says more.
    if (logFile) logFile->flush();
    return status == 0 && logFile && logFile->lost() ? 1 : status;
}
