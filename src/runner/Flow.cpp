// Flow and dialogue: GOTO, LABEL, IF, ASK, INPUT, PAUSE and REPEAT.
#include <string_view>

#include "platform/Dialogs.h"
#include "platform/Environment.h"
#include "platform/Timer.h"
#include "runner/Unit1.h"

namespace {

// `text` upper-cased equals `upper`, without building the upper-cased copy:
// a jump compares every line of the script's head.
bool equalsUpcased(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return true;
}

// A LABEL line named `label`: its command word (before the first ";") and
// its first field are compared upper-cased, the field not expanded.
bool isLabelLine(std::string_view line, std::string_view label) {
    std::size_t semi = line.find(';');
    if (semi == std::string_view::npos || !equalsUpcased(line.substr(0, semi), "LABEL"))
        return false;
    std::size_t end = line.find(';', semi + 1);
    if (end == std::string_view::npos) return false;  // no field: the name is empty
    return equalsUpcased(line.substr(semi + 1, end - semi - 1), label);
}

// The line becomes a GOTO to `label`, which the GOTO test after this one
// carries out within the same line.
void makeGoto(std::string& word, std::string& rest, const std::string& label) {
    word = "GOTO";
    rest = label + ";";
}

}  // namespace

std::uint32_t repeatInterval(const std::string& minutes) {
    return std::uint32_t(TForm1::vals(minutes)) * 60000u;
}

bool TForm1::cmdGoto(std::string&, std::string& rest) {
    std::string Label = expand(upstr(cutField(rest)));
    log("Go to " + Label);
    ScriptFile.rewind();
    if (Label.empty()) {
        log(" :");  // matches at once: the run goes on from the first line
        return true;
    }
    std::string line;
    while (!ScriptFile.eof()) {
        ScriptFile.readLine(line);
        if (isLabelLine(line, Label)) {
            log(" :" + Label);
            return true;
        }
    }
    log("ERROR: Label " + Label + " not found");
    haltRun();
    return false;
}

bool TForm1::cmdLabel(std::string&, std::string& rest) {
    cutField(rest);
    return true;
}

bool TForm1::cmdIf(std::string& word, std::string& rest) {
    std::string Var = upstr(cutField(rest));
    std::string Compare = upstr(cutField(rest));
    std::string True = upstr(cutField(rest));
    std::string False = upstr(cutField(rest));
    std::string condition = "Condition %" + Var + "%=\"" + Compare + "\"";
    if (upstr(platform::getEnv(Var)) == Compare) {
        log(condition + " is TRUE");
        makeGoto(word, rest, True);
    } else if (!False.empty()) {
        log(condition + " is FALSE");
        makeGoto(word, rest, False);
    }
    return true;
}

bool TForm1::cmdAsk(std::string& word, std::string& rest) {
    std::string Text = expand(upstr(cutField(rest)));
    std::string Label = expand(upstr(cutField(rest)));
    log("Query: " + Text);
    const unsigned run = runId_;
    bool yes = dialogs_.askYesNo(Text, "Pimbrel");
    if (run != runId_) return true;  // the run was restarted or ended meanwhile
    if (yes) {
        log("RESULT: Answer is \"Yes\"");
        makeGoto(word, rest, Label);
    } else {
        log("RESULT: Answer is \"No\"");
    }
    return true;
}

bool TForm1::cmdInput(std::string&, std::string& rest) {
    std::string Text = expand(upstr(cutField(rest)));
    std::string Variable = expand(upstr(cutField(rest)));
    log("Input: " + Text + " for " + Variable);
    const unsigned run = runId_;
    std::string value = dialogs_.inputBox("Pimbrel", Text, "");
    if (run != runId_) return true;
    log("Set " + Variable + "=" + value);
    platform::setEnv(Variable, value);
    return true;
}

bool TForm1::cmdPause(std::string&, std::string&) {
    log("Paused...");
    setButton1("Continue");
    Waiting_ = true;
    return true;
}

bool TForm1::cmdRepeat(std::string&, std::string& rest) {
    std::string minutes = expand(upstr(cutField(rest)));
    log("Repeat after " + minutes + " min.");
    // An equal interval keeps the running count: the first REPEAT of a run
    // starts it, a later one with other minutes starts it afresh.
    Timer2->setInterval(repeatInterval(minutes));
    Timer2->setEnabled(true);
    return true;
}
