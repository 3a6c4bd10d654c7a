// Questions on standard error, answers from standard input.
#include "platform/ConsoleDialogs.h"

#include "platform/OutputStream.h"
#include "platform/StdinLines.h"

namespace platform {

// Asks by line of input: the prompt is written only when input is a terminal, so piped answers
// leave no prompts on standard error, while errorBox writes in either case. When waitLine() gives
// no line, the question counts as No and the input box returns its initial text.
bool TConsoleDialogs::askYesNo(const std::string& text, const std::string& caption) {
    if (input_.isTerminal()) standardError().write(caption + ": " + text + " [y/N] ");
    auto line = input_.waitLine();
    return line && !line->empty() && (line->front() == 'y' || line->front() == 'Y');
}

std::string TConsoleDialogs::inputBox(const std::string& caption, const std::string& prompt,
                                      const std::string& initial) {
    if (input_.isTerminal()) standardError().write(caption + ": " + prompt + " ");
    auto line = input_.waitLine();
    // An empty line is still an answer: it gives "", not `initial`.
    return line ? *line : initial;
}

void TConsoleDialogs::errorBox(const std::string& text, const std::string& caption) {
    standardError().writeLine(caption + ": " + text);
}

void TConsoleDialogs::abandon() {
    input_.cancelWaits();
}

}  // namespace platform
