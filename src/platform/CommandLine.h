// The program's path and its arguments, as 8-bit strings.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct TCommandLine {
    std::string programPath;        // argument 0: the program's full path
    std::vector<std::string> args;  // the arguments that are not options

    int ParamCount() const { return int(args.size()); }
    // 0 is the program's path; past the end gives "".
    std::string ParamStr(int i) const;
};

// The running program's full path (from /proc/self/exe).
std::string programPath();

}  // namespace platform
