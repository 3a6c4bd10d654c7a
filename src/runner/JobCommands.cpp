// The job itself: SAY, HELP with the quick help, SHOW and QUIT.
#include <string>

#include "runner/Commands.h"

namespace {
constexpr std::size_t kHelpDash = 30;  // the "-" stands in the 31st character
}  // namespace

void logQuickHelp(TRunContext& run) {
    for (int number = 1; number <= kQuickHelpLines; ++number) {
        for (const TCommand& c : commandTable()) {
            if (c.helpLine != number) continue;
            std::string line = (number < 10 ? " " : "") + std::to_string(number) + " " + c.syntax;
            if (line.size() < kHelpDash) line.resize(kHelpDash, ' ');
            run.log(line + "- " + c.description);
        }
    }
}

bool cmdSay(TRunContext& run, TScriptLine& Line) {
    run.log(run.field(Line, TFieldForm::ExpandedOnly));
    return true;
}

bool cmdHelp(TRunContext& run, TScriptLine&) {
    logQuickHelp(run);
    return true;
}

bool cmdShow(TRunContext& run, TScriptLine&) {
    run.log("Job canceled");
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
