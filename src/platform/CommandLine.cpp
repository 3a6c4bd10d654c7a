// Command-line access.
#include "platform/CommandLine.h"

#include <unistd.h>

#include <climits>

namespace platform {

// Gives parameters by number: 0 is the program's path, 1 the first of args, and a number out of
// range gives an empty string.
std::string TCommandLine::ParamStr(int i) const {
    if (i == 0) return programPath;
    if (i < 0 || i > int(args.size())) return {};
    return args[std::size_t(i - 1)];
}

std::string programPath() {
    std::string buf(PATH_MAX, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    // readlink writes no terminator, so its count sets the length; a failure gives an empty path.
    if (n <= 0) return {};
    buf.resize(std::size_t(n));
    return buf;
}

}  // namespace platform
