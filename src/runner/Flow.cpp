// Flow and dialogue: GOTO, LABEL, IF, ASK, INPUT, PAUSE and REPEAT.
#include <string_view>

#include "platform/Ascii.h"
#include "platform/Dialogs.h"
#include "platform/Environment.h"
#include "platform/Timer.h"
#include "runner/Commands.h"
#include "runner/Unit1.h"

namespace {

// A LABEL line named `label`: its command word (before the first ";") and
// its first field are compared upper-cased, the field not expanded. No
// upper-cased copy is made: a jump compares every line of the script's head.
bool isLabelLine(std::string_view line, std::string_view label) {
    std::size_t semi = line.find(';');
    if (semi == std::string_view::npos || !platform::upcasedEquals(line.substr(0, semi), "LABEL"))
        return false;
    std::size_t end = line.find(';', semi + 1);
    if (end == std::string_view::npos) return false;  // no field: the name is empty
    return platform::upcasedEquals(line.substr(semi + 1, end - semi - 1), label);
}

// The line becomes a GOTO to `label`, which the GOTO test after this one
// carries out within the same line.
void makeGoto(TScriptLine& Line, const std::string& label) {
    Line.word = "GOTO";
    Line.rest = label + ";";
}

}  // namespace

std::uint32_t repeatInterval(const std::string& minutes) {
    return std::uint32_t(TForm1::vals(minutes)) * 60000u;
}

bool cmdGoto(TForm1& Form, TScriptLine& Line) {
    std::string Label = expand(upstr(cutField(Line.rest)), Form.services().environment);
    Form.log("Go to " + Label);
    platform::TTextFile& script = Form.state().ScriptFile;
    script.rewind();
    if (Label.empty()) {
        Form.log(" :");  // matches at once: the run goes on from the first line
        return true;
    }
    std::string line;
    while (!script.eof()) {
        script.readLine(line);
        if (isLabelLine(line, Label)) {
            Form.log(" :" + Label);
            return true;
        }
    }
    Form.log("ERROR: Label " + Label + " not found");
    Form.haltRun();
    return false;
}

bool cmdLabel(TForm1&, TScriptLine& Line) {
    cutField(Line.rest);
    return true;
}

bool cmdIf(TForm1& Form, TScriptLine& Line) {
    std::string Var = upstr(cutField(Line.rest));
    std::string Compare = upstr(cutField(Line.rest));
    std::string True = upstr(cutField(Line.rest));
    std::string False = upstr(cutField(Line.rest));
    std::string condition = "Condition %" + Var + "%=\"" + Compare + "\"";
    if (upstr(Form.services().environment.get(Var)) == Compare) {
        Form.log(condition + " is TRUE");
        makeGoto(Line, True);
    } else if (!False.empty()) {
        Form.log(condition + " is FALSE");
        makeGoto(Line, False);
    }
    return true;
}

bool cmdAsk(TForm1& Form, TScriptLine& Line) {
    const platform::TEnvironment& env = Form.services().environment;
    std::string Text = expand(upstr(cutField(Line.rest)), env);
    std::string Label = expand(upstr(cutField(Line.rest)), env);
    Form.log("Query: " + Text);
    const unsigned run = Form.runId();
    bool yes = Form.services().dialogs.askYesNo(Text, "Pimbrel");
    if (run != Form.runId()) return true;  // the run was restarted or ended meanwhile
    if (yes) {
        Form.log("RESULT: Answer is \"Yes\"");
        makeGoto(Line, Label);
    } else {
        Form.log("RESULT: Answer is \"No\"");
    }
    return true;
}

bool cmdInput(TForm1& Form, TScriptLine& Line) {
    platform::TEnvironment& env = Form.services().environment;
    std::string Text = expand(upstr(cutField(Line.rest)), env);
    std::string Variable = expand(upstr(cutField(Line.rest)), env);
    Form.log("Input: " + Text + " for " + Variable);
    const unsigned run = Form.runId();
    std::string value = Form.services().dialogs.inputBox("Pimbrel", Text, "");
    if (run != Form.runId()) return true;
    Form.log("Set " + Variable + "=" + value);
    env.set(Variable, value);
    return true;
}

bool cmdPause(TForm1& Form, TScriptLine&) {
    Form.log("Paused...");
    Form.offerButton1("Continue");
    Form.state().Waiting = true;
    return true;
}

bool cmdRepeat(TForm1& Form, TScriptLine& Line) {
    std::string minutes = expand(upstr(cutField(Line.rest)), Form.services().environment);
    Form.log("Repeat after " + minutes + " min.");
    // An equal interval keeps the running count: the first REPEAT of a run
    // starts it, a later one with other minutes starts it afresh.
    Form.Timer2->setInterval(repeatInterval(minutes));
    Form.Timer2->setEnabled(true);
    return true;
}
