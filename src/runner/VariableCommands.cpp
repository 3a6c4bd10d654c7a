// SET: a variable from a field, a part of the date or the script's folder.
#include <algorithm>

#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "platform/Environment.h"
#include "runner/Commands.h"

bool cmdSet(TRunContext& run, TScriptLine& Line) {
    const platform::TClock& clock = run.services().clock;
    std::string Variable = run.field(Line, TFieldForm::UpcasedOnly);
    std::string Content = run.field(Line, TFieldForm::UpcasedOnly);
    // ORDER: each comparison sees Content after the earlier ones.
    if (Content == "_DOW") Content = datepart('W', false, clock);
    if (Content == "_M") Content = datepart('M', false, clock);
    if (Content == "_D") Content = datepart('D', false, clock);
    if (Content == "_Y") Content = datepart('Y', false, clock);
    if (Content == "_MM") Content = datepart('M', true, clock);
    if (Content == "_DD") Content = datepart('D', true, clock);
    if (Content == "_YY") Content = datepart('Y', true, clock);
    if (Content == "_HOMEDIR") {
        const platform::TCommandLine& commandLine = run.commandLine();
        std::string arg = commandLine.ParamStr(1);
        // The folder part ends at the last "/" or "\".
        int cut = std::max(rpos(arg, '/'), rpos(arg, '\\'));
        Content = arg.substr(0, std::size_t(cut));
        if (Content.empty()) {
            const std::string& self = commandLine.programPath;
            Content = self.substr(0, std::size_t(rpos(self, '/')));
        }
    }
    run.log("Set " + Variable + "=" + Content);
    run.services().environment.set(Variable, Content);
    return true;
}
