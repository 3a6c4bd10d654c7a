// Flow and dialogue: GOTO, LABEL, IF, ASK, INPUT, PAUSE and REPEAT.
#include "platform/Dialogs.h"
#include "platform/Environment.h"
#include "runner/Commands.h"

namespace {

// The line becomes a GOTO to `label`, which the GOTO test after this one
// carries out within the same line.
void makeGoto(TScriptLine& Line, const std::string& label) {
    Line.word = "GOTO";
    Line.rest = label + ";";
}

}  // namespace

bool cmdGoto(TRunContext& run, TScriptLine& Line) {
    std::string Label = run.field(Line);
    run.log("Go to " + Label);
    platform::TTextFile& script = run.state().ScriptFile;
    script.rewind();
    if (Label.empty()) {
        run.log(" :");  // matches at once: the run goes on from the first line
        return true;
    }
    std::string line;
    while (!script.eof()) {
        script.readLine(line);
        if (isLabelLine(line, Label)) {
            run.log(" :" + Label);
            return true;
        }
    }
    run.log("ERROR: Label " + Label + " not found");
    run.haltRun();
    return false;
}

bool cmdLabel(TRunContext&, TScriptLine& Line) {
    cutField(Line.rest);
    return true;
}

bool cmdIf(TRunContext& run, TScriptLine& Line) {
    std::string Var = run.field(Line, TFieldForm::UpcasedOnly);
    std::string Compare = run.field(Line, TFieldForm::UpcasedOnly);
    std::string True = run.field(Line, TFieldForm::UpcasedOnly);
    std::string False = run.field(Line, TFieldForm::UpcasedOnly);
    std::string condition = "Condition %" + Var + "%=\"" + Compare + "\"";
    if (upstr(run.services().environment.get(Var)) == Compare) {
        run.log(condition + " is TRUE");
        makeGoto(Line, True);
    } else if (!False.empty()) {
        run.log(condition + " is FALSE");
        makeGoto(Line, False);
    }
    return true;
}

bool cmdAsk(TRunContext& run, TScriptLine& Line) {
    std::string Text = run.field(Line);
    std::string Label = run.field(Line);
    run.log("Query: " + Text);
    const TRunWatch watch(run);
    bool yes = run.services().dialogs.askYesNo(Text, "Pimbrel");
    if (!watch.stillCurrent()) return true;  // the run was restarted or ended meanwhile
    if (yes) {
        run.log("RESULT: Answer is \"Yes\"");
        makeGoto(Line, Label);
    } else {
        run.log("RESULT: Answer is \"No\"");
    }
    return true;
}

bool cmdInput(TRunContext& run, TScriptLine& Line) {
    std::string Text = run.field(Line);
    std::string Variable = run.field(Line);
    run.log("Input: " + Text + " for " + Variable);
    const TRunWatch watch(run);
    std::string value = run.services().dialogs.inputBox("Pimbrel", Text, "");
    if (!watch.stillCurrent()) return true;
    run.log("Set " + Variable + "=" + value);
    run.services().environment.set(Variable, value);
    return true;
}

bool cmdPause(TRunContext& run, TScriptLine&) {
    run.log("Paused...");
    run.offerClick(TClickOffer::Continue);
    run.state().Waiting = true;
    return true;
}

bool cmdRepeat(TRunContext& run, TScriptLine& Line) {
    std::string minutes = run.field(Line);
    run.log("Repeat after " + minutes + " min.");
    // An equal interval keeps the running count: the first REPEAT of a run
    // starts it, a later one with other minutes starts it afresh.
    run.scheduleRepeat(repeatInterval(minutes));
    return true;
}
