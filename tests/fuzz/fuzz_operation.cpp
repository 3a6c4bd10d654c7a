// Operation on random script lines, on a run with variables, files and
// dialogs in memory. Lines whose command would touch the system (files,
// copies, programs) or wait for the user are left out before they reach it.
#include <QCoreApplication>
#include <memory>

#include "FakeFileSystem.h"
#include "FuzzInput.h"
#include "platform/Ascii.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/FileLayer.h"
#include "platform/ScriptedDialogs.h"
#include "runner/ScriptRun.h"

namespace {

bool touchesTheSystem(const std::string& line) {
    const std::string word = platform::upcased(line.substr(0, line.find(';')));
    for (const char* w : {"COPY", "COPYNEW", "CREATE", "WRITE", "DEL", "MAKEDIR", "DELDIR",
                          "GOTODIR", "RUN", "RUNDOS", "ASK", "INPUT", "PAUSE"})
        if (word == w) return true;
    return false;
}

struct TWorld {
    platform::TScriptedDialogs dialogs;
    platform::TMemoryEnvironment env;
    platform::TFixedClock clock{{2025, 1, 9, 4}};
    FakeFileSystem disk;
    platform::TFileLayer files{disk};
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TWorld world;
    // One run for every input: what one input leaves (variables, an ended
    // run, a jump) is more input for the next.
    static auto run = std::make_unique<TScriptRun>(
        platform::TCommandLine{"/opt/pimbrel/pimbrel", {"/x.pmb"}},
        TRunnerServices{world.dialogs, world.env, world.clock, world.files});
    TFuzzInput in(data, size);
    for (const std::string& line : in.pieces('\r')) {
        if (touchesTheSystem(line)) continue;
        run->Operation(line);
    }
    return 0;
}
