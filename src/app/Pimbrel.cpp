// Pimbrel: runs a .pmb script line by line into a coloured log, in a window
// when a display is available and in the terminal otherwise.
#include <QApplication>
#include <QIcon>
#include <QMetaObject>
#include <QToolButton>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/Options.h"
#include "colorlog/ColMemo.h"
#include "colorlog/TerminalPainter.h"
#include "platform/CommandLine.h"
#include "platform/Dialogs.h"
#include "platform/Environment.h"
#include "platform/OutputStream.h"
#include "platform/Signals.h"
#include "platform/StdinLines.h"
#include "runner/ConsoleFront.h"
#include "runner/Unit1.h"

namespace {
// Qt's offscreen platform talks about what it cannot do; in the terminal
// that is noise between the user and the log.
void quietPlatformNoise(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
    if (type != QtFatalMsg &&
        (msg.contains("propagateSizeHints") || msg.startsWith("QStandardPaths: XDG_RUNTIME_DIR")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, msg)));
}

bool displayAvailable() {
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wl && *wl);
}
}  // namespace

int main(int argc, char** argv) {
    TOptions options = parseOptions(std::vector<std::string>(argv, argv + argc));
    if (!options.error.empty()) {
        std::fprintf(stderr, "pimbrel: %s\n%s", options.error.c_str(), usageText());
        return 2;
    }
    if (options.help) {
        std::fputs(usageText(), stdout);
        return 0;
    }
    if (options.version) {
        std::puts("Pimbrel 2.0");
        return 0;
    }

    const bool console = options.console || !displayAvailable();
    // The form and its components exist in console mode too, on Qt's
    // offscreen platform, so that both modes run the same code.
    if (console) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(quietPlatformNoise);
    }

    // Qt sees only the program's name: a script may be called "-style".
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName("Pimbrel");
    QApplication::setApplicationDisplayName("Pimbrel");
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(":/pimbrel.xpm"));

    std::unique_ptr<platform::TOutputStream> logFile;
    if (!options.logFile.empty()) {
        logFile = platform::TOutputStream::openAppend(options.logFile);
        if (!logFile) {
            std::perror(("pimbrel: " + options.logFile).c_str());
            return 2;
        }
    }

    platform::TStdinLines input(0);
    platform::TOutputStream output(1);
    std::unique_ptr<platform::TDialogs> dialogs;
    if (console)
        dialogs = std::make_unique<platform::TConsoleDialogs>(input);
    else
        dialogs = std::make_unique<platform::TQtDialogs>();

    platform::TCommandLine commandLine{platform::programPath(), options.args};
    if (commandLine.programPath.empty()) commandLine.programPath = argv[0];
    TForm1 Form1(commandLine, *dialogs);
    if (auto* qt = dynamic_cast<platform::TQtDialogs*>(dialogs.get())) qt->setParent(&Form1);
    QObject::connect(&Form1, &TForm1::closed, &app, [&app](int code) {
        QMetaObject::invokeMethod(
            &app, [&app, code] { app.exit(code); }, Qt::QueuedConnection);
    });
    if (logFile) Form1.addLogSink([&logFile](std::string_view line) { logFile->writeLine(line); });

    std::unique_ptr<TTerminalPainter> painter;
    std::unique_ptr<TConsoleFront> front;
    if (console) {
        if (colorWanted(options.color, output.isTerminal(), platform::getEnv("NO_COLOR"),
                        platform::getEnv("TERM"))) {
            std::string depth = platform::getEnv("COLORTERM");
            painter = std::make_unique<TTerminalPainter>(Form1.Memo1->ColorRules(),
                                                         depth == "truecolor" || depth == "24bit"
                                                             ? TTerminalPainter::Depth::TrueColor
                                                             : TTerminalPainter::Depth::Colors16);
        }
        TConsoleFront::Painter paint;
        if (painter) paint = [&painter](std::string_view line) { return painter->paint(line); };
        front = std::make_unique<TConsoleFront>(Form1, input, output, std::move(paint));
    }

    platform::TSignalWatcher watcher;
    QObject::connect(&watcher, &platform::TSignalWatcher::raised, &Form1, [&Form1](int signo) {
        if (signo == SIGUSR1) {
            Form1.Runnow1->trigger();
        } else if (signo == SIGINT && Form1.Button1->isEnabled() &&
                   Form1.Button1->text() == "Stop") {
            Form1.Button1->click();
        } else {
            Form1.closeWith(128 + signo);  // "Exit"
        }
    });

    Form1.show();
    return app.exec();
}
