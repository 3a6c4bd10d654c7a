// Option parsing. Options may stand anywhere before "--"; "/?" and a lone
// "-" are arguments.
#include "app/Options.h"

namespace {
// Returns true when argv[i] is this option at all, even if its value is missing; that failure
// shows only in `error`, so the caller has to test `error` before using `value`. False leaves `i`,
// `value` and `error` untouched, and the next option can be tried.
bool takeValue(const std::vector<std::string>& argv, std::size_t& i, const std::string& name,
               std::string& value, std::string& error) {
    const std::string& a = argv[i];
    // The '=' is part of the comparison, so a longer option with the same beginning does not
    // match. For "--log=a.txt" the name has 5 characters, the first 6 are compared with "--log=",
    // and substr(6) gives "a.txt". "--log=" matches too, with an empty value.
    if (a.size() > name.size() && a.compare(0, name.size() + 1, name + "=") == 0) {
        value = a.substr(name.size() + 1);
        return true;
    }
    if (a != name) return false;
    if (i + 1 >= argv.size()) {
        error = "option " + name + " needs a value";
        return true;
    }
    // Moves the caller's index onto the value, so that its loop does not read it again as an
    // argument. The value is taken whatever it looks like: "--log --check" names a log file
    // "--check".
    value = argv[++i];
    return true;
}
}  // namespace

// Goes through the arguments once from the left, past the program name, and stops at the first
// error; the fields then hold only what was read up to there. A repeated option overrides the
// earlier one: "--color=never --color=always" ends as Always.
TOptions parseOptions(const std::vector<std::string>& argv) {
    TOptions o;
    bool optionsEnded = false;
    std::string runOption;  // the first option that only a run takes
    for (std::size_t i = 1; i < argv.size() && o.error.empty(); ++i) {
        const std::string& a = argv[i];
        // Once "--" has been seen everything is an argument, a second "--" included. An empty
        // string is an argument as well.
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            o.args.push_back(a);
            continue;
        }
        std::string value;
        if (a == "--") {
            optionsEnded = true;
        } else if (a == "--check") {
            o.check = true;
        } else if (a == "--console") {
            o.console = true;
            if (runOption.empty()) runOption = a;
        } else if (a == "--script-folder") {
            o.scriptFolder = true;
            if (runOption.empty()) runOption = a;
        } else if (a == "--timestamps") {
            o.timeStamps = true;
            if (runOption.empty()) runOption = a;
        } else if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (takeValue(argv, i, "--color", value, o.error)) {
            // Without this break the empty value would fall through to the last else below and
            // replace "needs a value" with the message about a wrong choice.
            if (!o.error.empty()) break;
            if (runOption.empty()) runOption = "--color";
            if (value == "auto")
                o.color = TColorChoice::Auto;
            else if (value == "always")
                o.color = TColorChoice::Always;
            else if (value == "never")
                o.color = TColorChoice::Never;
            else
                o.error = "--color takes auto, always or never, not \"" + value + "\"";
        } else if (takeValue(argv, i, "--progress", value, o.error)) {
            if (!o.error.empty()) break;
            if (runOption.empty()) runOption = "--progress";
            if (value == "auto")
                o.progress = TProgressChoice::Auto;
            else if (value == "always")
                o.progress = TProgressChoice::Always;
            else if (value == "never")
                o.progress = TProgressChoice::Never;
            else
                o.error = "--progress takes auto, always or never, not \"" + value + "\"";
        } else if (takeValue(argv, i, "--log", value, o.error)) {
            // The first test keeps the message of takeValue when the value is missing; this one is
            // for "--log=" or an empty string given as the value.
            if (o.error.empty() && value.empty()) o.error = "--log needs a file name";
            o.logFile = value;
            if (runOption.empty()) runOption = "--log";
        } else {
            // Options without a value match only as a whole word, so "--console=1" ends here too.
            o.error = "unknown option " + a;
        }
    }
    // A check runs nothing: an option of the run would be silently
    // ignored, and help or the version still answer as they do alone.
    if (o.error.empty() && o.check && !o.help && !o.version) {
        // Tested after the loop so that the order does not matter: "--console --check a.pmb" and
        // "--check --console a.pmb" both name --console. Of several such options the leftmost is
        // named.
        if (!runOption.empty())
            o.error = "--check does not take " + runOption;
        else if (o.args.empty())
            o.error = "--check needs a script";
    }
    return o;
}

// One string literal, valid for the whole run and not to be freed. The choices and defaults are
// written out by hand, so a change in parseOptions or in the exit codes of runCheck has to be
// repeated here.
const char* usageText() {
    return "Usage: pimbrel [--console] [--color=auto|always|never]\n"
           "               [--progress=auto|always|never] [--log FILE] [--timestamps]\n"
           "               [--script-folder] [--] [SCRIPT | /?]\n"
           "   or: pimbrel --check [--] SCRIPT...\n"
           "Runs a Pimbrel script (.pmb) line by line and shows every step in a log.\n"
           "\n"
           "  --console      run in the terminal even when a display is available\n"
           "  --color=WHEN   colour the log lines in the terminal: auto (default), always, never\n"
           "  --progress=WHEN\n"
           "                 show how far a COPY, COPYNEW or RUNDOS has come on one line of\n"
           "                 standard error, rewritten in place and erased before the next\n"
           "                 log line (never on standard output or in FILE): auto (default:\n"
           "                 when standard error is a terminal and TERM is not dumb),\n"
           "                 always, never; the window shows it in its panel\n"
           "  --log FILE     append every log line to FILE as well\n"
           "  --timestamps   start each line of FILE, and of standard output in the terminal,\n"
           "                 with the local time, as 2026-12-20T14:03:07.123, and each run\n"
           "                 in FILE with the line TIME run of SCRIPT started TIME; never\n"
           "                 in the window\n"
           "  --script-folder\n"
           "                 run in the script's folder (as the desktop starts scripts); without\n"
           "                 it the current folder stays the one Pimbrel was started in\n"
           "  --check        check the scripts without running them: each problem as\n"
           "                 FILE:LINE: message; exit 0 clean (warnings allowed), 1 with\n"
           "                 a problem, 2 when a script cannot be read\n"
           "  -h, --help     show this text\n"
           "  --version      show the version\n"
           "  /?             list the script commands\n";
}

// An explicit Always or Never decides alone; the terminal, `noColor` and `term` count only for
// Auto.
bool colorWanted(TColorChoice choice, bool stdoutIsTerminal, const std::string& noColor,
                 const std::string& term) {
    switch (choice) {
        case TColorChoice::Always:
            return true;
        case TColorChoice::Never:
            return false;
        case TColorChoice::Auto:
            break;
    }
    // Any text in `noColor` turns colour off, even "0"; an empty one counts as not set. An empty
    // `term` does not prevent colour.
    return stdoutIsTerminal && noColor.empty() && term != "dumb";
}

// Looks at standard error, where the progress line goes, so redirecting standard output does not
// turn it off under Auto.
bool progressWanted(TProgressChoice choice, bool stderrIsTerminal, const std::string& term) {
    switch (choice) {
        case TProgressChoice::Always:
            return true;
        case TProgressChoice::Never:
            return false;
        case TProgressChoice::Auto:
            break;
    }
    return stderrIsTerminal && term != "dumb";
}
