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

}  // namespace platform
