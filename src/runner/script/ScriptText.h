// The routines over a script's text that the commands share: letter case,
// %NAME% expansion, the date parts, numbers, fields and labels. No Qt: the
// fuzz targets for them link nothing but these and the platform's base.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {
class TClock;
class TEnvironment;
}  // namespace platform

// Letters a to z to upper case; every other byte stays.
std::string upstr(std::string S);
// An expansion whose text (what is final plus what is still to be read)
// grows past this is stopped: a value that brings in two references to
// itself doubles the text at every step and would never end.
inline constexpr std::size_t kMaxExpandedSize = 16 * 1024 * 1024;
// S with every %NAME% replaced by the variable's value in `environment`. An
// expansion that cannot end stops with the rest of the text as written: at a
// repeat of what is still to be read, or past `maxSize` bytes (smaller for
// the fuzz target, which would spend its time on growing texts).
std::string expand(std::string S, const platform::TEnvironment& environment,
                   std::size_t maxSize = kMaxExpandedSize);
// A part of `clock`'s local date: W, D, M or Y; "" for another letter.
std::string datepart(char L, bool Long, const platform::TClock& clock);
// Text to a 32-bit integer, stopping at the first character that does not fit.
std::int32_t vals(const std::string& S);
// The position (from 1) of the last C in S, 0 when there is none.
int rpos(const std::string& S, char C);

// Cuts the next ";"-closed field off `rest`: empty, with `rest` unchanged,
// when no ";" is left.
std::string cutField(std::string& rest);

// How a command reads a field.
enum class TFieldForm {
    UpcasedExpanded,  // upper-cased, then expanded: names, paths, numbers
    ExpandedOnly,     // expanded, letter case kept: text to say or write, programs
    UpcasedOnly,      // upper-cased, not expanded: names compared as written
};
// Cuts the next field off `rest` and reads it in `form`.
std::string readField(std::string& rest, TFieldForm form,
                      const platform::TEnvironment& environment);

// A LABEL line named `label` (upper-cased): its command word and its first
// field are compared without regard to case, the field not expanded.
bool isLabelLine(std::string_view line, std::string_view label);

// The repeat interval of REPEAT: minutes times 60 000 in 32 bits, taken as
// unsigned milliseconds.
std::uint32_t repeatInterval(const std::string& minutes);
