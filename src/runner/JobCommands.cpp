// The job itself: SAY, HELP, SHOW and QUIT.
#include "runner/Commands.h"

// Each command writes to the log and tells Operation whether to go on: after false, Ready stays
// unset and the pump feeds no further line.
bool cmdSay(TRunContext& run, TScriptLine& Line) {
    run.log(run.field(Line, TFieldForm::ExpandedOnly));
    return true;
}

bool cmdHelp(TRunContext& run, TScriptLine&) {
    for (const std::string& line : quickHelp()) run.log(line);
    return true;
}

bool cmdShow(TRunContext& run, TScriptLine&) {
    run.log("Job canceled");
    // clickAction ends the program on the next click because this is set.
    run.state().Finished = true;
    run.offerClick(TClickOffer::Close);
    return false;
}

bool cmdQuit(TRunContext& run, TScriptLine&) {
    run.log("Normal termination...");
    run.state().Finished = true;
    run.closeWith(0);
    return false;
}
