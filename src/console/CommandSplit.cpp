// Command lines into arguments.
#include "console/CommandSplit.h"

// One pass gathers each argument in `current`; every branch moves `i` past what it used, and an
// unclosed quote runs to the line's end.
std::vector<std::string> splitCommandLine(const std::string& line) {
    std::vector<std::string> args;
    std::string current;
    bool inArgument = false, quoted = false;
    for (std::size_t i = 0; i < line.size();) {
        const char c = line[i];
        if ((c == ' ' || c == '\t') && !quoted) {
            if (inArgument) args.push_back(std::move(current));
            // A moved-from string has no promised content, so it is emptied before reuse.
            current.clear();
            inArgument = false;
            ++i;
            continue;
        }
        // Set by a quote too, so "" gives an empty argument instead of none.
        inArgument = true;
        if (c == '\\') {
            std::size_t n = 0;
            while (i < line.size() && line[i] == '\\') ++n, ++i;
            if (i < line.size() && line[i] == '"') {
                current.append(n / 2, '\\');
                // Three backslashes and a quote give one backslash and a plain quote; after an
                // even run the quote waits for the next turn.
                if (n % 2 == 1) {
                    current += '"';
                    ++i;
                }
            } else {
                current.append(n, '\\');
            }
            continue;
        }
        if (c == '"') {
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                current += '"';
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        current += c;
        ++i;
    }
    if (inArgument) args.push_back(std::move(current));
    return args;
}
