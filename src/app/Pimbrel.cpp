// Pimbrel: runs a .pmb script line by line into a coloured log, in a window
// when a display is available and in the terminal otherwise.
//
// This program is the terminal's face, on QtCore alone: where a window is
// wanted it becomes the window's program (PimbrelWindow.cpp) in the same
// process, so that a run in the terminal never loads the window system,
// its fonts or its pictures.
#include <QCoreApplication>
#include <memory>
#include <string>
#include <vector>

#include "app/CheckMode.h"
#include "app/Options.h"
#include "app/Session.h"
#include "app/Version.h"
#include "colorlog/DrawRules.h"
#include "colorlog/TerminalPainter.h"
#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "platform/ConsoleDialogs.h"
#include "platform/Environment.h"
#include "platform/Errors.h"
#include "platform/FileLayer.h"
#include "platform/OutputStream.h"
#include "platform/PosixFileSystem.h"
#include "platform/Process.h"
#include "platform/QtStart.h"
#include "platform/SignalWatcher.h"
#include "platform/StdinLines.h"
#include "runner/FormDesign.h"
#include "runner/ScriptRun.h"
#include "runner/TerminalMode.h"

namespace {

// Colours for the terminal by the log's own rules, the designed ones of the
// window's log, when they are wanted.
std::unique_ptr<TTerminalPainter> terminalPainter(const TOptions& options, const TDrawRules& rules,
                                                  const platform::TEnvironment& env) {
    if (!colorWanted(options.color, platform::standardOutput().isTerminal(), env.get("NO_COLOR"),
                     env.get("TERM")))
        return nullptr;
    const std::string depth = env.get("COLORTERM");
    return std::make_unique<TTerminalPainter>(rules, depth == "truecolor" || depth == "24bit"
                                                         ? TTerminalPainter::Depth::TrueColor
                                                         : TTerminalPainter::Depth::Colors16);
}

// The window's program: where it is installed beside this one, or beside
// it in the build folder.
std::string windowProgram(const std::string& self) {
    const std::string folder = self.substr(0, self.rfind('/') + 1);
    const std::string installed = folder + PIMBREL_WINDOW_FOLDER "/pimbrel-window";
    if (platform::isExecutableFile(installed)) return installed;
    const std::string built = folder + "pimbrel-window";
    return platform::isExecutableFile(built) ? built : installed;
}

// Becomes the window's program, which gets this program's path and then
// the arguments as given; returns only when it cannot be started.
int showInWindow(const std::string& self, int argc, char** argv) {
    const std::string window = windowProgram(self);
    std::vector<std::string> arguments{argv[0], self};
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    int error = 0;
    platform::replaceProcess(window, arguments, error);
    platform::standardError().writeLine("pimbrel: cannot start the window: " + window + ": " +
                                        platform::systemMessage(error));
    return 1;
}

int runInTerminal(const TOptions& options, const platform::TCommandLine& commandLine,
                  const char* programName) {
    platform::TOutputStream& out = platform::standardOutput();
    platform::TOutputStream& err = platform::standardError();
    platform::TProcessEnvironment& environment = platform::processEnvironment();
    platform::TQtArguments qtArguments(programName);
    platform::sendQtMessagesToStandardError();
    QCoreApplication app(qtArguments.argc(), qtArguments.argv());
    QCoreApplication::setApplicationName("Pimbrel");

    std::unique_ptr<platform::TOutputStream> logFile;
    if (!openLogFile(options, err, logFile)) return 2;

    platform::TStdinLines input(0);
    platform::TConsoleDialogs dialogs(input);
    platform::TPosixFileSystem disk;
    platform::TFileLayer files(disk);
    TScriptRun run(commandLine, {dialogs, environment, platform::systemClock(), files});
    if (options.scriptFolder) run.runInScriptFolder();
    quitWithRun(run, app);
    if (logFile) logTo(run, *logFile, options.timeStamps);

    TDrawRules rules;
    TFormDesign::instance().loadColorRules("Memo1", rules);
    std::unique_ptr<TTerminalPainter> painter = terminalPainter(options, rules, environment);
    TTerminalMode::Painter paint;
    if (painter) paint = [&painter](std::string_view line) { return painter->paint(line); };
    const bool progress =
        progressWanted(options.progress, err.isTerminal(), environment.get("TERM"));
    TTerminalMode terminal(run, input, out, err, std::move(paint), options.timeStamps,
                           progress ? &err : nullptr);

    platform::TSignalWatcher watcher;
    actOnSignals(watcher, run);

    run.start();
    return finalStatus(app.exec(), logFile.get());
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

    platform::TCommandLine commandLine{platform::programPath(), options.args};
    if (commandLine.programPath.empty()) commandLine.programPath = argv[0];
    if (!options.console && platform::displayAvailable(platform::processEnvironment()))
        return showInWindow(commandLine.programPath, argc, argv);
    return runInTerminal(options, commandLine, argv[0]);
}
