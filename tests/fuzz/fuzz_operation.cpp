// Operation on random script lines, on a form with variables, files and
// dialogs in memory. Lines whose command would touch the system (files,
// copies, programs) or wait for the user are left out before they reach it.
#include <QApplication>
#include <memory>

#include "FakeFileSystem.h"
#include "FuzzInput.h"
#include "platform/Ascii.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/FileLayer.h"
#include "platform/Screen.h"
#include "platform/ScriptedDialogs.h"
#include "runner/Unit1.h"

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
    platform::useOffscreenPlatform();
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TWorld world;
    // One form for every input: making a window costs more than most runs,
    // and what one run leaves (variables, a closed window, a jump) is more
    // input for the next.
    static auto form = std::make_unique<TForm1>(
        platform::TCommandLine{"/opt/pimbrel/pimbrel", {"/x.pmb"}},
        TRunnerServices{world.dialogs, world.env, world.clock, world.files});
    TFuzzInput in(data, size);
    for (const std::string& line : in.pieces('\r')) {
        if (touchesTheSystem(line)) continue;
        form->Operation(line);
    }
    return 0;
}
