// --check: scripts checked without running them, before any window or
// application object exists.
#pragma once

#include <string>
#include <vector>

// Checks each of `scripts` and writes its problems to standard output, one
// "FILE:LINE: message" line each, and why a script cannot be read to
// standard error. The status: 0 when no problem but warnings was found, 1
// when one was, 2 when a script could not be read (as grep and diff say
// trouble, whatever the other scripts gave).
int runCheck(const std::vector<std::string>& scripts);
