// expand over variables in memory: every text ends, whatever the variables
// refer to.
#include "FuzzInput.h"
#include "platform/Environment.h"
#include "runner/script/ScriptText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput in(data, size);
    platform::TMemoryEnvironment env;
    // Lines of NAME=VALUE, then a blank line, then the text.
    for (std::string line = in.piece(); !line.empty() && !in.empty(); line = in.piece()) {
        std::size_t eq = line.find('=');
        if (eq != std::string::npos && eq > 0) env.set(line.substr(0, eq), line.substr(eq + 1));
    }
    const std::string text = in.rest();
    // A text that grows would spend each run on the last of 16 MiB; the
    // bound is the same check at any size.
    constexpr std::size_t kBound = 64 * 1024;
    (void)expand(text, env, kBound);
    (void)expand(upstr(text), env, kBound);
    return 0;
}
