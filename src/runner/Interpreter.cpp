// Operation: one script line, cut into its command word and fields and
// handed to the command; the quick help; SAY, HELP, SHOW and QUIT.
#include <QToolButton>
#include <cstdio>

#include "runner/Unit1.h"

using Command = bool (TForm1::*)(std::string& word, std::string& rest);

struct TCommandTable {
    const char* name;
    Command run;  // nullptr: not available in this build, reported as unknown
    static const TCommandTable kAll[23];
};

// The order of the tests. Every test runs after the one before, not instead
// of it: IF and ASK turn the line into a GOTO, which the GOTO test after them
// carries out within the same line. ORDER COMMANDS
const TCommandTable TCommandTable::kAll[23] = {
    {"IF", &TForm1::cmdIf},
    {"ASK", &TForm1::cmdAsk},
    {"INPUT", &TForm1::cmdInput},
    {"GOTO", &TForm1::cmdGoto},
    {"SET", &TForm1::cmdSet},
    {"LABEL", &TForm1::cmdLabel},
    {"HELP", &TForm1::cmdHelp},
    {"COPYNEW", nullptr},
    {"COPY", nullptr},
    {"RUN", nullptr},
    {"RUNDOS", nullptr},
    {"PAUSE", &TForm1::cmdPause},
    {"CREATE", nullptr},
    {"WRITE", nullptr},
    {"DEL", nullptr},
    {"MAKEDIR", nullptr},
    {"DELDIR", nullptr},
    {"GOTODIR", nullptr},
    {"SHOW", &TForm1::cmdShow},
    {"SAY", &TForm1::cmdSay},
    {"QUIT", &TForm1::cmdQuit},
    {"REPEAT", &TForm1::cmdRepeat},
    {"ICON", &TForm1::cmdIcon},
};

namespace {

// The quick help: syntax and description; the "-" stands in column 31.
// ORDER COMMANDS (the quick help lists them in the order of the manual)
struct THelpLine {
    const char* syntax;
    const char* description;
};
const THelpLine kHelp[] = {
    {"COPY;From;To;Mask;", "copy files"},
    {"COPYNEW;From;To;Mask;", "compare and copy files"},
    {"CREATE;PathName;", "create new text file"},
    {"WRITE;PathName;String;", "write text to file"},
    {"DEL;PathMask;", "delete files"},
    {"MAKEDIR;Path;", "create directory"},
    {"GOTODIR;Path;", "change directory"},
    {"DELDIR;Path;", "delete directory"},
    {"RUN;PathName;Parameters;", "execute file"},
    {"RUNDOS;App.;Parameters;", "run dos and windows application"},
    {"SAY;String;", "print text in result window"},
    {"GOTO;Label;", "jump downto label"},
    {"LABEL;Name;", "label name"},
    {"IF;Var.;Compare;True;False;", "condition"},
    {"ASK;Text;Label;", "user query"},
    {"INPUT;Text;Variable;", "user input"},
    {"SET;Variable;Content;", "set environment variable"},
    {"HELP;", "this text"},
    {"PAUSE;", "pause job"},
    {"REPEAT;minutes;", "pause job"},
    {"ICON;color;", "set tray icon colour"},
    {"SHOW;", "break job and show results"},
    {"QUIT;", "break job"},
};
constexpr std::size_t kSyntaxWidth = 27;  // number, blank and syntax fill 30 columns

}  // namespace

std::string cutField(std::string& rest) {
    std::size_t semi = rest.find(';');
    if (semi == std::string::npos) return {};
    std::string field = rest.substr(0, semi);
    rest.erase(0, semi + 1);
    return field;
}

int npos(char C, const std::string& S, int N) {
    int count = 0;
    for (std::size_t i = 0; i < S.size(); ++i)
        if (S[i] == C && ++count == N) return int(i + 1);
    return 0;
}

int TForm1::rpos(const std::string& S, char C) {
    std::size_t p = S.rfind(C);
    return p == std::string::npos ? 0 : int(p + 1);
}

std::int32_t TForm1::vals(const std::string& S) {
    std::size_t i = 0;
    while (i < S.size() && S[i] == ' ') ++i;
    bool negative = false;
    if (i < S.size() && (S[i] == '+' || S[i] == '-')) negative = S[i++] == '-';
    bool hex = false;
    if (i < S.size() && (S[i] == '$' || S[i] == 'x' || S[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < S.size() && S[i] == '0' && (S[i + 1] == 'x' || S[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Hexadecimal may use all 32 bits; decimal must fit the signed range.
    const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t value = 0;
    for (; i < S.size(); ++i) {
        char c = S[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        std::uint64_t next = value * (hex ? 16 : 10) + std::uint64_t(digit);
        if (next > limit) break;
        value = next;
    }
    if (i < S.size()) return std::int32_t(std::uint32_t(value));  // stopped: no sign
    std::uint32_t bits = std::uint32_t(value);
    return std::int32_t(negative ? 0u - bits : bits);
}

void TForm1::help() {
    int number = 1;
    for (const THelpLine& h : kHelp) {
        char num[4];
        std::snprintf(num, sizeof num, "%2d", number++);
        std::string line = std::string(num) + " " + h.syntax;
        if (line.size() < 3 + kSyntaxWidth) line.resize(3 + kSyntaxWidth, ' ');
        log(line + "- " + h.description);
    }
}

void TForm1::Operation(std::string Line) {
    Ready_ = false;
    if (Line.empty() || Line[0] == '*') {
        Ready_ = true;
        return;
    }
    std::string rest = Line;
    std::string word = upstr(cutField(rest));
    bool handled = false;
    const unsigned run = runId_;
    for (const TCommandTable& c : TCommandTable::kAll) {
        if (word != c.name || !c.run) continue;
        handled = true;
        if (!(this->*c.run)(word, rest)) return;
        // A modal box let "Run now", the repeat or "Exit" in: this line
        // belongs to a run that is gone.
        if (run != runId_) return;
    }
    if (!handled) log("ERROR: Unknown command " + word + "(" + rest + ")");
    Ready_ = true;
}

bool TForm1::cmdSay(std::string&, std::string& rest) {
    log(expand(cutField(rest)));
    return true;
}

bool TForm1::cmdHelp(std::string&, std::string&) {
    help();
    return true;
}

bool TForm1::cmdShow(std::string&, std::string&) {
    log("Job canceled");
    Finished_ = true;
    setButton1("Close");
    return false;
}

bool TForm1::cmdQuit(std::string&, std::string&) {
    log("Normal termination...");
    Finished_ = true;
    closeWith(0);
    return false;
}
