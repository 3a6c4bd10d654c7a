// The program's options:
//   pimbrel [--console] [--color=auto|always|never] [--progress=auto|always|never]
//           [--log FILE] [--timestamps] [--script-folder] [--] [SCRIPT | /?]
//   pimbrel --check [--] SCRIPT...
#pragma once

#include <string>
#include <vector>

enum class TColorChoice { Auto, Always, Never };
enum class TProgressChoice { Auto, Always, Never };

struct TOptions {
    bool console = false;
    TColorChoice color = TColorChoice::Auto;
    // The progress line of long commands on standard error in the terminal.
    TProgressChoice progress = TProgressChoice::Auto;
    std::string logFile;  // empty: no log file
    // The script's folder becomes the current folder before the first run,
    // as a file manager opens a document; without it the current folder
    // stays the one the program was started in.
    bool scriptFolder = false;
    // Each line of the --log file and of the terminal starts with the local
    // time, and each run starts the --log file with a line of its own.
    bool timeStamps = false;
    std::vector<std::string> args;  // what is not an option; args[0] is the script
    // The scripts in args are checked, not run: no window, no run.
    bool check = false;
    bool help = false;
    bool version = false;
    std::string error;  // not empty: the command line was wrong
};

// Arguments are kept byte for byte: a script path need not be valid text.
TOptions parseOptions(const std::vector<std::string>& argv);

// The usage text for --help and for a wrong command line.
const char* usageText();

// Whether the terminal gets colours: always, never, or with auto only on a
// terminal that is not "dumb" and while NO_COLOR is unset or empty.
bool colorWanted(TColorChoice choice, bool stdoutIsTerminal, const std::string& noColor,
                 const std::string& term);
// Whether standard error gets the progress line: always (a terminal or
// not), never, or with auto only on a terminal that is not "dumb", which
// could not rewrite the line in place.
bool progressWanted(TProgressChoice choice, bool stderrIsTerminal, const std::string& term);
