// A script checked without running it: read as a run reads it (line ends,
// Ctrl-Z, cutting, letter case), each line held against the command table,
// the labels against the jumps. No Qt and no run: nothing is carried out.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class TFileLayer;
}

struct TProblem {
    std::size_t line;  // from 1, counted as the run reads lines
    bool warning;      // what may be right where the script runs: it does not fail the check
    std::string message;
};

struct TCheck {
    bool read = false;  // false: the script could not be read, and `error` says why
    std::string error;
    std::vector<TProblem> problems;  // in line order
    // Whether a problem that is not a warning was found.
    bool failed() const;
};

// Where RUN and RUNDOS find their programs: the files as a run finds them,
// and the folders of PATH as the run starts with them.
struct TProgramSearch {
    platform::TFileLayer& files;
    std::string searchPath;
};

TCheck checkScript(const std::string& path, const TProgramSearch& programs);

// "FILE:LINE: message" (GNU's form, which editors jump to), "warning: "
// before a warning's message.
std::string problemLine(std::string_view file, const TProblem& problem);

// The fewest insertions, deletions, substitutions and swaps of two
// neighbours that turn `a` into `b` (each character edited once at most).
std::size_t editDistance(std::string_view a, std::string_view b);

// The first of `names` nearest to `word`, if it is near enough to be the
// word that was meant: at most two edits, and at most half of the shorter
// of the two.
// Empty when none is.
std::string_view nearestName(std::string_view word, std::span<const std::string_view> names);
