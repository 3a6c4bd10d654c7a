// Letter case as scripts and key lists know it: a to z and A to Z only,
// whatever the locale; every other byte is its own upper case.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace platform {

constexpr char upcase(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

inline std::string upcased(std::string s) {
    for (char& c : s) c = upcase(c);
    return s;
}

// Whether `a` and `b` are equal once both are upper-cased.
constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return upcase(x) == upcase(y);
           });
}

// Whether `text` upper-cased equals `upper` exactly, without building the
// upper-cased copy.
constexpr bool upcasedEquals(std::string_view text, std::string_view upper) {
    return text.size() == upper.size() && std::equal(text.begin(), text.end(), upper.begin(),
                                                     [](char x, char u) { return upcase(x) == u; });
}

// `name` with each control byte (below 0x20, and 0x7F) shown as "?", as ls
// shows names on a terminal: a name taken from the file system cannot end a
// log line early or forge one of its own.
inline std::string controlsShown(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

}  // namespace platform
