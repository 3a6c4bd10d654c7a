// A command line cut into its arguments as the old platform's programs cut
// theirs.
#pragma once

#include <string>
#include <vector>

// Blanks and tabs separate arguments outside double quotes. A double quote
// starts or ends a quoted part and is dropped; two in a row inside quotes
// give one. Backslashes are plain, except before a double quote: 2n of
// them give n and the quote works as above, 2n+1 give n and a plain quote.
std::vector<std::string> splitCommandLine(const std::string& line);
