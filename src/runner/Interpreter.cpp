// Operation: one script line, cut into its command word and fields and
// handed to the commands of the table; the quick help; SAY, HELP, SHOW and
// QUIT.
#include <string>

#include "runner/Commands.h"
#include "runner/Unit1.h"

namespace {
constexpr std::size_t kHelpDash = 30;  // the "-" stands in the 31st character
}  // namespace

std::string cutField(std::string& rest) {
    std::size_t semi = rest.find(';');
    if (semi == std::string::npos) return {};
    std::string field = rest.substr(0, semi);
    rest.erase(0, semi + 1);
    return field;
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
    for (int number = 1; number <= kQuickHelpLines; ++number) {
        for (const TCommand& c : commandTable()) {
            if (c.helpLine != number) continue;
            std::string line = (number < 10 ? " " : "") + std::to_string(number) + " " + c.syntax;
            if (line.size() < kHelpDash) line.resize(kHelpDash, ' ');
            log(line + "- " + c.description);
        }
    }
}

void TForm1::Operation(std::string Line) {
    state_.Ready = false;
    if (Line.empty() || Line[0] == '*') {
        state_.Ready = true;
        return;
    }
    TScriptLine line;
    line.rest = std::move(Line);
    line.word = upstr(cutField(line.rest));
    bool handled = false;
    const unsigned run = runId_;
    for (const TCommand& c : commandTable()) {
        if (line.word != c.name) continue;
        handled = true;
        if (!c.run(*this, line)) return;
        // A modal box let "Run now", the repeat or "Exit" in: this line
        // belongs to a run that is gone.
        if (run != runId_) return;
    }
    if (!handled) log("ERROR: Unknown command " + line.word + "(" + line.rest + ")");
    state_.Ready = true;
}

bool cmdSay(TForm1& Form, TScriptLine& Line) {
    Form.log(expand(cutField(Line.rest), Form.services().environment));
    return true;
}

bool cmdHelp(TForm1& Form, TScriptLine&) {
    Form.help();
    return true;
}

bool cmdShow(TForm1& Form, TScriptLine&) {
    Form.log("Job canceled");
    Form.state().Finished = true;
    Form.offerButton1("Close");
    return false;
}

bool cmdQuit(TForm1& Form, TScriptLine&) {
    Form.log("Normal termination...");
    Form.state().Finished = true;
    Form.closeWith(0);
    return false;
}
