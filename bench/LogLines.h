// Lines of a runner's log, in the mix the colour rules meet: copies,
// results, console output, errors, notes and jump labels.
#pragma once

#include <string>

inline std::string logLine(int i) {
    switch (i % 6) {
        case 0:
            return "Copy /data/file" + std::to_string(i) + ".txt to /save";
        case 1:
            return "RESULT: Current directory /home/user/jobs";
        case 2:
            return "<: output line " + std::to_string(i) + " of the console program";
        case 3:
            return "ERROR: Can not find /data/missing" + std::to_string(i);
        case 4:
            return "NOTE: Type \"pimbrel /?\" for the quick help";
        default:
            return "Go to LOOP" + std::to_string(i % 7) + " :LOOP";
    }
}
