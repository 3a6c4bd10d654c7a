// The interpreter's command table and the commands, by group. A command is a
// handler over the form and the line it carries out; adding one is a row in
// CommandTable.cpp and a handler in the source of its group.
#pragma once

#include <span>
#include <string>

class TForm1;

// One script line while it is carried out: the command word, upper-cased,
// and what is left of the line after it. IF and ASK rewrite both to hand
// their jump to the GOTO test that follows theirs.
struct TScriptLine {
    std::string word;
    std::string rest;
};

// Carries out a command; false ends the line at once, with Ready clear.
using TCommandHandler = bool (*)(TForm1& Form, TScriptLine& Line);

struct TCommand {
    const char* name;
    TCommandHandler run;
    int helpLine;        // its line in the quick help, 1 to 23
    const char* syntax;  // as the quick help shows it
    const char* description;
};

constexpr int kQuickHelpLines = 23;

// The commands in the order `Operation` tests them.
std::span<const TCommand> commandTable();

// Cuts the next ";"-closed field off `rest`: empty, with `rest` unchanged,
// when no ";" is left.
std::string cutField(std::string& rest);

// SAY, HELP, SHOW, QUIT (Interpreter.cpp)
bool cmdSay(TForm1& Form, TScriptLine& Line);
bool cmdHelp(TForm1& Form, TScriptLine& Line);
bool cmdShow(TForm1& Form, TScriptLine& Line);
bool cmdQuit(TForm1& Form, TScriptLine& Line);
// SET (Variables.cpp)
bool cmdSet(TForm1& Form, TScriptLine& Line);
// IF, ASK, INPUT, GOTO, LABEL, PAUSE, REPEAT (Flow.cpp)
bool cmdIf(TForm1& Form, TScriptLine& Line);
bool cmdAsk(TForm1& Form, TScriptLine& Line);
bool cmdInput(TForm1& Form, TScriptLine& Line);
bool cmdGoto(TForm1& Form, TScriptLine& Line);
bool cmdLabel(TForm1& Form, TScriptLine& Line);
bool cmdPause(TForm1& Form, TScriptLine& Line);
bool cmdRepeat(TForm1& Form, TScriptLine& Line);
// CREATE, WRITE, DEL, MAKEDIR, DELDIR, GOTODIR (FileCommands.cpp)
bool cmdCreate(TForm1& Form, TScriptLine& Line);
bool cmdWrite(TForm1& Form, TScriptLine& Line);
bool cmdDel(TForm1& Form, TScriptLine& Line);
bool cmdMakedir(TForm1& Form, TScriptLine& Line);
bool cmdDeldir(TForm1& Form, TScriptLine& Line);
bool cmdGotodir(TForm1& Form, TScriptLine& Line);
// COPY, COPYNEW (CopyCommands.cpp): copyfiles with the force flag set or not
bool copyfiles(TForm1& Form, TScriptLine& Line, bool force);
bool cmdCopy(TForm1& Form, TScriptLine& Line);
bool cmdCopynew(TForm1& Form, TScriptLine& Line);
// RUN, RUNDOS (LaunchCommands.cpp)
bool cmdRun(TForm1& Form, TScriptLine& Line);
bool cmdRundos(TForm1& Form, TScriptLine& Line);
// ICON (TrayIcon.cpp)
bool cmdIcon(TForm1& Form, TScriptLine& Line);
