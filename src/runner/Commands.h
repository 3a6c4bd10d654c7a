// The interpreter's command table and the commands, by group. A command is a
// handler over the run and the line it carries out; adding one is a row in
// CommandTable.cpp and a handler in the source of its group.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "runner/RunContext.h"
#include "runner/script/ScriptGrammar.h"

// Carries out a command; false ends the line at once, with Ready clear.
using TCommandHandler = bool (*)(TRunContext& run, TScriptLine& Line);

struct TCommand {
    const char* name;
    TCommandHandler run;
    int fields;          // the fields it cuts from its line (the checker's count too)
    int helpLine;        // its line in the quick help, 1 to 23
    const char* syntax;  // as the quick help shows it
    const char* description;
};

constexpr int kQuickHelpLines = int(kCommandShapes.size());

// The commands in the order `Operation` tests them.
std::span<const TCommand> commandTable();

// The 23 lines of the quick help, from the table.
std::vector<std::string> quickHelp();

// SAY, HELP, SHOW, QUIT (JobCommands.cpp)
bool cmdSay(TRunContext& run, TScriptLine& Line);
bool cmdHelp(TRunContext& run, TScriptLine& Line);
bool cmdShow(TRunContext& run, TScriptLine& Line);
bool cmdQuit(TRunContext& run, TScriptLine& Line);
// SET (VariableCommands.cpp)
bool cmdSet(TRunContext& run, TScriptLine& Line);
// IF, ASK, INPUT, GOTO, LABEL, PAUSE, REPEAT (FlowCommands.cpp)
bool cmdIf(TRunContext& run, TScriptLine& Line);
bool cmdAsk(TRunContext& run, TScriptLine& Line);
bool cmdInput(TRunContext& run, TScriptLine& Line);
bool cmdGoto(TRunContext& run, TScriptLine& Line);
bool cmdLabel(TRunContext& run, TScriptLine& Line);
bool cmdPause(TRunContext& run, TScriptLine& Line);
bool cmdRepeat(TRunContext& run, TScriptLine& Line);
// CREATE, WRITE, DEL, MAKEDIR, DELDIR, GOTODIR (FileCommands.cpp)
bool cmdCreate(TRunContext& run, TScriptLine& Line);
bool cmdWrite(TRunContext& run, TScriptLine& Line);
bool cmdDel(TRunContext& run, TScriptLine& Line);
bool cmdMakedir(TRunContext& run, TScriptLine& Line);
bool cmdDeldir(TRunContext& run, TScriptLine& Line);
bool cmdGotodir(TRunContext& run, TScriptLine& Line);
// COPY, COPYNEW (CopyCommands.cpp): copyfiles with the force flag set or not
bool copyfiles(TRunContext& run, TScriptLine& Line, bool force);
bool cmdCopy(TRunContext& run, TScriptLine& Line);
bool cmdCopynew(TRunContext& run, TScriptLine& Line);
// RUN, RUNDOS (LaunchCommands.cpp)
bool cmdRun(TRunContext& run, TScriptLine& Line);
bool cmdRundos(TRunContext& run, TScriptLine& Line);
// ICON (IconCommand.cpp)
bool cmdIcon(TRunContext& run, TScriptLine& Line);
// The picture of the icon's images that ICON selects for an upper-cased name.
int iconIndex(const std::string& color);
