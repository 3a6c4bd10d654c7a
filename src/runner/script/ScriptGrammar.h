// The script language's words: the command names in the order of their
// tests, the fields each command reads, its quick-help line, and the icon's
// colour names. No Qt and no handlers: the run's command table pairs these
// rows with its handlers, and the checker reads the same rows, so the two
// cannot tell a different language.
#pragma once

#include <array>
#include <string_view>

struct TCommandShape {
    const char* name;
    int fields;          // the ";"-closed fields the command cuts from its line
    int helpLine;        // its line in the quick help, 1 to 23
    const char* syntax;  // as the quick help shows it
    const char* description;
};

// ORDER of the tests (Operation; the handlers in CommandTable.cpp).
inline constexpr std::array<TCommandShape, 23> kCommandShapes{{
    {"IF", 4, 14, "IF;Var.;Compare;True;False;", "condition"},
    {"ASK", 2, 15, "ASK;Text;Label;", "user query"},
    {"INPUT", 2, 16, "INPUT;Text;Variable;", "user input"},
    {"GOTO", 1, 12, "GOTO;Label;", "jump downto label"},
    {"SET", 2, 17, "SET;Variable;Content;", "set environment variable"},
    {"LABEL", 1, 13, "LABEL;Name;", "label name"},
    {"HELP", 0, 18, "HELP;", "this text"},
    {"COPYNEW", 3, 2, "COPYNEW;From;To;Mask;", "compare and copy files"},
    {"COPY", 3, 1, "COPY;From;To;Mask;", "copy files"},
    {"RUN", 2, 9, "RUN;PathName;Parameters;", "execute file"},
    {"RUNDOS", 2, 10, "RUNDOS;App.;Parameters;", "run dos and windows application"},
    {"PAUSE", 0, 19, "PAUSE;", "pause job"},
    {"CREATE", 1, 3, "CREATE;PathName;", "create new text file"},
    {"WRITE", 2, 4, "WRITE;PathName;String;", "write text to file"},
    {"DEL", 1, 5, "DEL;PathMask;", "delete files"},
    {"MAKEDIR", 1, 6, "MAKEDIR;Path;", "create directory"},
    {"DELDIR", 1, 8, "DELDIR;Path;", "delete directory"},
    {"GOTODIR", 1, 7, "GOTODIR;Path;", "change directory"},
    {"SHOW", 0, 22, "SHOW;", "break job and show results"},
    {"SAY", 1, 11, "SAY;String;", "print text in result window"},
    {"QUIT", 0, 23, "QUIT;", "break job"},
    {"REPEAT", 1, 20, "REPEAT;minutes;", "pause job"},
    {"ICON", 1, 21, "ICON;color;", "set tray icon colour"},
}};

// The quick help's syntax names each field the command reads, each closed
// by ";": the field counts and the help cannot disagree.
constexpr bool fieldsMatchSyntax() {
    for (const TCommandShape& c : kCommandShapes) {
        int semicolons = 0;
        for (const char* p = c.syntax; *p; ++p) semicolons += *p == ';';
        if (semicolons != c.fields + 1) return false;
    }
    return true;
}
static_assert(fieldsMatchSyntax(), "each field of a command's syntax is one it reads");

// ORDER: the image index of each name ICON knows in the icon's image list.
// Every other text selects kNormalIcon, the menu's "Normal".
inline constexpr std::array<std::string_view, 10> kIconColours{
    "YELLOW", "BLUE", "BW", "CYAN", "DARK", "GRAY", "GREEN", "LIGHT", "RED", "PINK"};
inline constexpr int kNormalIcon = 10;
