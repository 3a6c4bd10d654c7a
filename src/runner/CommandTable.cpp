// The command table: names, the order of their tests, handlers and the
// quick help, in one place.
#include <array>
#include <string>
#include <vector>

#include "runner/Commands.h"

namespace {

// The order of the tests. Every test runs after the one before, not instead
// of it: IF and ASK turn the line into a GOTO, which the GOTO test after them
// carries out within the same line. The quick help lists the commands in the
// order of its own numbers.
constexpr std::array<TCommand, 23> kCommands{{
    {"IF", cmdIf, 14, "IF;Var.;Compare;True;False;", "condition"},
    {"ASK", cmdAsk, 15, "ASK;Text;Label;", "user query"},
    {"INPUT", cmdInput, 16, "INPUT;Text;Variable;", "user input"},
    {"GOTO", cmdGoto, 12, "GOTO;Label;", "jump downto label"},
    {"SET", cmdSet, 17, "SET;Variable;Content;", "set environment variable"},
    {"LABEL", cmdLabel, 13, "LABEL;Name;", "label name"},
    {"HELP", cmdHelp, 18, "HELP;", "this text"},
    {"COPYNEW", cmdCopynew, 2, "COPYNEW;From;To;Mask;", "compare and copy files"},
    {"COPY", cmdCopy, 1, "COPY;From;To;Mask;", "copy files"},
    {"RUN", cmdRun, 9, "RUN;PathName;Parameters;", "execute file"},
    {"RUNDOS", cmdRundos, 10, "RUNDOS;App.;Parameters;", "run dos and windows application"},
    {"PAUSE", cmdPause, 19, "PAUSE;", "pause job"},
    {"CREATE", cmdCreate, 3, "CREATE;PathName;", "create new text file"},
    {"WRITE", cmdWrite, 4, "WRITE;PathName;String;", "write text to file"},
    {"DEL", cmdDel, 5, "DEL;PathMask;", "delete files"},
    {"MAKEDIR", cmdMakedir, 6, "MAKEDIR;Path;", "create directory"},
    {"DELDIR", cmdDeldir, 8, "DELDIR;Path;", "delete directory"},
    {"GOTODIR", cmdGotodir, 7, "GOTODIR;Path;", "change directory"},
    {"SHOW", cmdShow, 22, "SHOW;", "break job and show results"},
    {"SAY", cmdSay, 11, "SAY;String;", "print text in result window"},
    {"QUIT", cmdQuit, 23, "QUIT;", "break job"},
    {"REPEAT", cmdRepeat, 20, "REPEAT;minutes;", "pause job"},
    {"ICON", cmdIcon, 21, "ICON;color;", "set tray icon colour"},
}};

static_assert(kCommands.size() == kQuickHelpLines, "one quick-help line per command");

// Each quick-help line is taken by exactly one command.
constexpr bool helpLinesArePermutation() {
    std::array<int, kQuickHelpLines + 1> seen{};
    for (const TCommand& c : kCommands) {
        if (c.helpLine < 1 || c.helpLine > kQuickHelpLines || seen[std::size_t(c.helpLine)]++)
            return false;
    }
    return true;
}
static_assert(helpLinesArePermutation(), "the quick help numbers 1 to 23 once each");

}  // namespace

std::span<const TCommand> commandTable() {
    return kCommands;
}

std::vector<std::string> quickHelp() {
    constexpr std::size_t kHelpDash = 30;  // the "-" stands in the 31st character
    std::vector<std::string> lines;
    for (int number = 1; number <= kQuickHelpLines; ++number) {
        for (const TCommand& c : kCommands) {
            if (c.helpLine != number) continue;
            std::string line = (number < 10 ? " " : "") + std::to_string(number) + " " + c.syntax;
            if (line.size() < kHelpDash) line.resize(kHelpDash, ' ');
            lines.push_back(line + "- " + c.description);
        }
    }
    return lines;
}
