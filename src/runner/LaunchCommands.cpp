// RUN and RUNDOS, and the console block that RUNDOS writes into the log.
#include "console/CommandSplit.h"
#include "console/GUI2Console.h"
#include "platform/Environment.h"
#include "platform/FileLayer.h"
#include "platform/Process.h"
#include "runner/Commands.h"
#include "runner/Unit1.h"

namespace {

std::string field(TForm1& Form, TScriptLine& Line) {
    return expand(upstr(cutField(Line.rest)), Form.services().environment);
}

}  // namespace

bool cmdRun(TForm1& Form, TScriptLine& Line) {
    std::string PathName = field(Form, Line);
    std::string Parameters = field(Form, Line);
    Form.log("Run " + PathName + " with " + Parameters);
    // A program is started with its parameters as arguments, a document is
    // handed to the desktop's opener; neither through a shell, neither
    // waited for, and a failure has no line, as the old shell's "open" had
    // none.
    platform::TFileLayer& files = Form.services().files;
    const std::string searchPath = Form.services().environment.get("PATH");
    platform::TProgramStart start;
    start.environment = platform::environmentEntries();
    start.program = files.findProgram(PathName, searchPath);
    if (!start.program.empty()) {
        start.arguments.push_back(start.program);
        for (const std::string& a : splitCommandLine(Parameters))
            start.arguments.push_back(files.programArgument(a));
    } else {
        start.program = files.findProgram("xdg-open", searchPath);
        start.arguments = {start.program, files.resolve(PathName)};
    }
    int error = 0;
    if (!start.program.empty()) platform::startDetached(start, error);
    return true;
}

bool cmdRundos(TForm1& Form, TScriptLine& Line) {
    std::string App = field(Form, Line);
    std::string Parameters = field(Form, Line);
    Form.log("Run DOS " + App + " with " + Parameters);
    Form.startConsoleBlock(App + " " + Parameters);
    return true;
}

void TForm1::startConsoleBlock(const std::string& command) {
    Console1->properties().Command = command;
    log("<: DOS Console");
    const unsigned block = ++consoleBlocks_;
    // Each block's end knows which block it closes: only the one that holds
    // the wait may end it.
    Console1->handlers().OnDone = [this, block](TGUI2Console&) { Console1Done(block); };
    waitingBlock_ = block;
    Console1->Start();
    state_.Waiting = true;
    offerButton1("Stop");
}

void TForm1::Console1Line(const std::string& Line) {
    log("<: " + Line);
}

void TForm1::Console1Done(unsigned block) {
    if (block == waitingBlock_) {
        state_.Waiting = false;
        waitingBlock_ = 0;
    }
    log("DOS Console :>");
}

void TForm1::stopConsole() {
    Console1->Stop();
    waitingBlock_ = 0;
}
