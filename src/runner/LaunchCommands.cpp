// RUN and RUNDOS: a program started on its own, or run in a console block
// whose output goes to the log.
#include "console/CommandSplit.h"
#include "platform/Ascii.h"
#include "platform/Environment.h"
#include "platform/FileLayer.h"
#include "platform/Process.h"
#include "runner/Commands.h"

// A program's name, its options and a web address tell letter case apart
// here (`ls -l` is not `ls -L`): both fields keep theirs. The program and
// the arguments that name files are still found in any letter case.
namespace {
std::string programField(TRunContext& run, TScriptLine& Line) {
    return run.field(Line, TFieldForm::ExpandedOnly);
}
}  // namespace

bool cmdRun(TRunContext& run, TScriptLine& Line) {
    std::string PathName = programField(run, Line);
    std::string Parameters = programField(run, Line);
    run.log("Run " + platform::controlsShown(PathName) + " with " + Parameters);
    // A program is started with its parameters as arguments, a document is
    // handed to the desktop's opener; neither through a shell, neither
    // waited for, and a failure has no line, as the old shell's "open" had
    // none.
    const TRunnerServices& services = run.services();
    platform::TFileLayer& files = services.files;
    const std::string searchPath = services.environment.get("PATH");
    std::vector<std::string> words = splitCommandLine(Parameters);
    words.insert(words.begin(), PathName);
    platform::TProgramCall call = files.programCall(words, searchPath);
    platform::TProgramStart start;
    start.environment = services.environment.entries();
    if (!call.program.empty()) {
        start.program = call.program;
        start.arguments = std::move(call.arguments);
    } else if (!platform::isNetworkPath(PathName)) {
        // A network share is not opened through a local folder of its name.
        start.program = files.findProgram("xdg-open", searchPath);
        start.arguments = {start.program, files.resolve(PathName)};
    }
    int error = 0;
    if (!start.program.empty()) platform::startDetached(start, error);
    return true;
}

bool cmdRundos(TRunContext& run, TScriptLine& Line) {
    std::string App = programField(run, Line);
    std::string Parameters = programField(run, Line);
    run.log("Run DOS " + platform::controlsShown(App) + " with " + Parameters);
    run.startConsoleBlock(App + " " + Parameters);
    return true;
}
