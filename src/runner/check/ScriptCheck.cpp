// The script checker: one pass over the lines as the run reads them, then
// the jumps against the labels that pass found.
#include "runner/check/ScriptCheck.h"

#include <algorithm>
#include <array>
#include <map>

#include "platform/Ascii.h"
#include "platform/Errors.h"
#include "platform/FileLayer.h"
#include "platform/TextFile.h"
#include "runner/script/ScriptGrammar.h"
#include "runner/script/ScriptText.h"

namespace {

// The colour every other text gives, which ICON reaches by that rule; the
// menu calls it "Normal", and a script that names it means it.
constexpr std::string_view kNormalColour = "NORMAL";
// The menu's captions that are not ICON's names for the same picture.
struct TColourAlias {
    std::string_view written;  // upper-cased, as ICON reads it
    std::string_view name;
    std::string_view caption;
};
constexpr std::array<TColourAlias, 2> kColourAliases{
    {{"VIOLET", "PINK", "Violet"}, {"B/W", "BW", "B/W"}}};

std::string quoted(std::string_view text) {
    return "\"" + platform::controlsShown(text) + "\"";
}

bool literal(std::string_view field) {
    return field.find('%') == std::string_view::npos;
}

bool blank(std::string_view text) {
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

// The name of field `index` (from 0) in the quick help's syntax.
std::string fieldName(const TCommandShape& command, int index) {
    std::string rest = command.syntax;
    cutField(rest);  // the command word
    std::string name;
    for (int i = 0; i <= index; ++i) name = cutField(rest);
    return name;
}

const TCommandShape* findCommand(std::string_view word) {
    for (const TCommandShape& c : kCommandShapes)
        if (word == c.name) return &c;
    return nullptr;
}

std::string commandSuggestion(std::string_view word) {
    std::array<std::string_view, kCommandShapes.size()> names{};
    std::transform(kCommandShapes.begin(), kCommandShapes.end(), names.begin(),
                   [](const TCommandShape& c) { return std::string_view(c.name); });
    const std::string_view near = nearestName(word, names);
    return near.empty() ? std::string() : "; did you mean " + std::string(near) + "?";
}

bool knownColour(std::string_view colour) {
    return colour == kNormalColour ||
           std::find(kIconColours.begin(), kIconColours.end(), colour) != kIconColours.end();
}

std::string colourSuggestion(std::string_view colour) {
    for (const TColourAlias& alias : kColourAliases)
        if (colour == alias.written)
            return "; did you mean " + std::string(alias.name) + "? (the menu's \"" +
                   std::string(alias.caption) + "\")";
    std::array<std::string_view, kIconColours.size() + 1> names{};
    std::copy(kIconColours.begin(), kIconColours.end(), names.begin());
    names.back() = kNormalColour;
    const std::string_view near = nearestName(colour, names);
    return near.empty() ? std::string() : "; did you mean " + std::string(near) + "?";
}

std::string colourList() {
    std::string list;
    for (std::string_view c : kIconColours) list += std::string(c) + ", ";
    list.resize(list.size() - 2);
    return list + " or " + std::string(kNormalColour);
}

// A web address or another scheme's, which RUN hands to the desktop's
// opener: a scheme of two characters or more, so that C:\ is a path.
bool schemeAddress(std::string_view name) {
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos || colon < 2 || !letter(name[0])) return false;
    return std::all_of(name.begin(), name.begin() + std::ptrdiff_t(colon), [&](char c) {
        return letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '.' || c == '-';
    });
}

struct TJump {
    std::size_t line;
    const char* command;
    std::string label;  // upper-cased, as the jump compares it
};

class TChecker {
public:
    TChecker(TCheck& check, const TProgramSearch& programs) : check_(check), programs_(programs) {}

    void line(std::size_t number, const std::string& text, platform::TTextFile::TEnds ends);
    void jumps();

private:
    void report(std::size_t line, std::string message, bool warning = false) {
        check_.problems.push_back({line, warning, std::move(message)});
    }
    void command(std::size_t number, const TCommandShape& command,
                 const std::vector<std::string>& fields);
    void jump(std::size_t number, const char* command, const std::string& label);
    void program(std::size_t number, const char* command, const std::string& name);

    TCheck& check_;
    const TProgramSearch& programs_;
    bool mixReported_ = false;
    std::map<std::string, std::size_t> labels_;  // name, upper-cased: its first line
    std::vector<TJump> jumps_;
};

void TChecker::line(std::size_t number, const std::string& text, platform::TTextFile::TEnds ends) {
    // The first line end decided for the whole file: an end of the other
    // kind stays inside a line and joins two lines into one.
    using TEnds = platform::TTextFile::TEnds;
    if (!mixReported_ && ((ends == TEnds::Cr && text.find('\n') != std::string::npos) ||
                          (ends == TEnds::Lf && text.find('\r') != std::string::npos))) {
        mixReported_ = true;
        report(number, ends == TEnds::Cr
                           ? "line ends mix CR and LF alone: lines end at CR, as the first one "
                             "does, and this LF is read as part of the line"
                           : "line ends mix LF and CR alone: lines end at LF, as the first one "
                             "does, and this CR is read as part of the line");
    }
    if (text.empty() || text[0] == '*') return;
    if (text.find(';') == std::string::npos) {
        report(number, "no \";\" on the line: it is neither a command nor a comment");
        return;
    }
    std::string rest = text;
    const std::string word = upstr(cutField(rest));
    const TCommandShape* shape = findCommand(word);
    if (!shape) {
        report(number, "unknown command " + quoted(word) + commandSuggestion(word));
        return;
    }
    std::vector<std::string> fields;
    for (int i = 0; i < shape->fields; ++i) {
        if (rest.find(';') == std::string::npos) {
            // Nothing behind the last ";" leaves the fields after it empty,
            // as a script means them; text there is lost.
            if (blank(rest)) break;
            report(number, "no \";\" closes " + fieldName(*shape, i) + " of " + shape->syntax +
                               ": the command reads it as empty, not " + quoted(rest));
            return;
        }
        fields.push_back(cutField(rest));
    }
    fields.resize(std::size_t(shape->fields));
    command(number, *shape, fields);
}

void TChecker::command(std::size_t number, const TCommandShape& command,
                       const std::vector<std::string>& fields) {
    const std::string_view name = command.name;
    if (name == "LABEL") {
        // As a jump compares them: upper-cased, not expanded. An empty name
        // is never looked for (an empty jump matches at once).
        const std::string label = upstr(fields[0]);
        if (label.empty()) return;
        const auto [first, added] = labels_.emplace(label, number);
        if (!added)
            report(number, "label " + quoted(label) + " again: jumps go to the first one, line " +
                               std::to_string(first->second));
    } else if (name == "GOTO") {
        jump(number, command.name, fields[0]);
    } else if (name == "IF") {
        jump(number, command.name, fields[2]);
        jump(number, command.name, fields[3]);
    } else if (name == "ASK") {
        jump(number, command.name, fields[1]);
    } else if (name == "REPEAT") {
        const std::string minutes = upstr(fields[0]);
        if (literal(minutes) && repeatInterval(minutes) == 0)
            report(number, "REPEAT minutes " + quoted(minutes) +
                               " give an interval of 0: the script is never run again");
    } else if (name == "ICON") {
        const std::string colour = upstr(fields[0]);
        if (literal(colour) && !knownColour(colour))
            report(number, "ICON colour " + quoted(colour) + " is not one of the eleven (" +
                               colourList() + ")" + colourSuggestion(colour));
    } else if (name == "RUN") {
        // RUN keeps the program's letter case; what it cannot start as a
        // program it opens as a document.
        const std::string& path = fields[0];
        if (path.empty() || !literal(path) || schemeAddress(path)) return;
        platform::TFileInfo info;
        int error = 0;
        if (programs_.files.findProgram(path, programs_.searchPath).empty() &&
            !programs_.files.stat(path, info, error))
            program(number, command.name, path);
    } else if (name == "RUNDOS") {
        // The console starts the first word of the program field and the
        // parameters. A double quote lets that word run on past a blank by
        // the console's own rules: such a field is left to the run.
        const std::string& app = fields[0];
        if (!literal(app) || app.find('"') != std::string::npos) return;
        const std::size_t start = app.find_first_not_of(" \t");
        if (start == std::string::npos) return;
        const std::string word = app.substr(start, app.find_first_of(" \t", start) - start);
        if (programs_.files.findProgram(word, programs_.searchPath).empty())
            program(number, command.name, word);
    }
}

void TChecker::jump(std::size_t number, const char* command, const std::string& label) {
    // An empty label starts the script again; one with "%" is known only
    // when the run expands it.
    if (label.empty() || !literal(label)) return;
    jumps_.push_back({number, command, upstr(label)});
}

void TChecker::program(std::size_t number, const char* command, const std::string& name) {
    report(number,
           std::string(command) + " program " + quoted(name) +
               " is found neither as a path nor in PATH",
           true);
}

void TChecker::jumps() {
    for (const TJump& j : jumps_)
        if (!labels_.contains(j.label))
            report(j.line, std::string(j.command) + " to " + quoted(j.label) +
                               ", which no LABEL defines: the run halts there");
}

}  // namespace

bool TCheck::failed() const {
    return !read || std::any_of(problems.begin(), problems.end(),
                                [](const TProblem& p) { return !p.warning; });
}

TCheck checkScript(const std::string& path, const TProgramSearch& programs) {
    TCheck check;
    platform::TTextFile script;
    if (!script.open(programs.files.resolve(path))) {
        check.error = platform::systemMessage(script.ErrorCode());
        return check;
    }
    TChecker checker(check, programs);
    std::string text;
    std::size_t number = 0;
    try {
        while (!script.eof()) {
            script.readLine(text);
            checker.line(++number, text, script.lineEnds());
        }
    } catch (const platform::EInOutError& e) {
        check.error = e.what();
        return check;
    }
    checker.jumps();
    std::stable_sort(check.problems.begin(), check.problems.end(),
                     [](const TProblem& a, const TProblem& b) { return a.line < b.line; });
    check.read = true;
    return check;
}

std::string problemLine(std::string_view file, const TProblem& problem) {
    return std::string(file) + ":" + std::to_string(problem.line) + ": " +
           (problem.warning ? "warning: " : "") + problem.message;
}

std::size_t editDistance(std::string_view a, std::string_view b) {
    // Three rows of the table: a swap looks two characters back.
    std::vector<std::size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        std::swap(before, last);
        std::swap(last, row);
    }
    return last[b.size()];
}

std::string_view nearestName(std::string_view word, std::span<const std::string_view> names) {
    std::string_view best;
    std::size_t bestDistance = 0;
    for (std::string_view name : names) {
        const std::size_t d = editDistance(word, name);
        if (d == 0 || d > std::min<std::size_t>(2, std::min(word.size(), name.size()) / 2))
            continue;
        if (best.empty() || d < bestDistance) {
            best = name;
            bestDistance = d;
        }
    }
    return best;
}
