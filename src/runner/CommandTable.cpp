// The command table: names, the order of their tests, handlers and the
// quick help, in one place.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "runner/Commands.h"

namespace {

// The handlers by name, in the order of the tests (kCommandShapes). Every
// test runs after the one before, not instead of it: IF and ASK turn the
// line into a GOTO, which the GOTO test after them carries out within the
// same line. The quick help lists the commands in the order of its own
// numbers.
struct THandlerRow {
    std::string_view name;
    TCommandHandler run;
};
constexpr std::array<THandlerRow, 23> kHandlers{{
    {"IF", cmdIf},         {"ASK", cmdAsk},         {"INPUT", cmdInput},   {"GOTO", cmdGoto},
    {"SET", cmdSet},       {"LABEL", cmdLabel},     {"HELP", cmdHelp},     {"COPYNEW", cmdCopynew},
    {"COPY", cmdCopy},     {"RUN", cmdRun},         {"RUNDOS", cmdRundos}, {"PAUSE", cmdPause},
    {"CREATE", cmdCreate}, {"WRITE", cmdWrite},     {"DEL", cmdDel},       {"MAKEDIR", cmdMakedir},
    {"DELDIR", cmdDeldir}, {"GOTODIR", cmdGotodir}, {"SHOW", cmdShow},     {"SAY", cmdSay},
    {"QUIT", cmdQuit},     {"REPEAT", cmdRepeat},   {"ICON", cmdIcon},
}};

constexpr bool handlersFollowTheShapes() {
    for (std::size_t i = 0; i < kHandlers.size(); ++i)
        if (kHandlers[i].name != kCommandShapes[i].name) return false;
    return true;
}
static_assert(kHandlers.size() == kCommandShapes.size() && handlersFollowTheShapes(),
              "one handler per command, in the order of the tests");

constexpr std::array<TCommand, 23> kCommands = [] {
    std::array<TCommand, 23> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        const TCommandShape& shape = kCommandShapes[i];
        table[i] = {shape.name,     kHandlers[i].run, shape.fields,
                    shape.helpLine, shape.syntax,     shape.description};
    }
    return table;
}();

static_assert(kCommands.size() == kQuickHelpLines, "one quick-help line per command");

// Each quick-help line is taken by exactly one command.
constexpr bool helpLinesArePermutation() {
    std::array<int, kQuickHelpLines + 1> seen{};
    for (const TCommand& c : kCommands) {
        if (c.helpLine < 1 || c.helpLine > kQuickHelpLines || seen[std::size_t(c.helpLine)]++)
            return false;
    }
    return true;
}
static_assert(helpLinesArePermutation(), "the quick help numbers 1 to 23 once each");

}  // namespace

std::span<const TCommand> commandTable() {
    return kCommands;
}

std::vector<std::string> quickHelp() {
    constexpr std::size_t kHelpDash = 30;  // the "-" stands in the 31st character
    std::vector<std::string> lines;
    for (int number = 1; number <= kQuickHelpLines; ++number) {
        for (const TCommand& c : kCommands) {
            if (c.helpLine != number) continue;
            std::string line = (number < 10 ? " " : "") + std::to_string(number) + " " + c.syntax;
            if (line.size() < kHelpDash) line.resize(kHelpDash, ' ');
            lines.push_back(line + "- " + c.description);
        }
    }
    return lines;
}
