// The check of --check over the machine's files and PATH.
#include "app/CheckMode.h"

#include "platform/Environment.h"
#include "platform/FileLayer.h"
#include "platform/OutputStream.h"
#include "platform/PosixFileSystem.h"
#include "runner/check/ScriptCheck.h"

int runCheck(const std::vector<std::string>& scripts) {
    platform::TOutputStream& out = platform::standardOutput();
    platform::TOutputStream& err = platform::standardError();
    platform::TPosixFileSystem disk;
    platform::TFileLayer files(disk);
    const TProgramSearch programs{files, platform::processEnvironment().get("PATH")};
    bool unreadable = false, failed = false;
    for (const std::string& script : scripts) {
        const TCheck check = checkScript(script, programs);
        // Each script's lines go out as it is done, before the next is read.
        std::string lines;
        for (const TProblem& problem : check.problems) lines += problemLine(script, problem) + "\n";
        out.write(lines);
        if (!check.read) {
            err.write("pimbrel: " + script + ": " + check.error + "\n");
            unreadable = true;
        }
        failed = failed || check.failed();
    }
    return unreadable ? 2 : failed ? 1 : 0;
}
