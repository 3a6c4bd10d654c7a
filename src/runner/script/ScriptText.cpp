// The script's text routines: letter case, expansion, dates, numbers,
// fields, labels.
#include "runner/script/ScriptText.h"

#include <algorithm>
#include <unordered_map>

#include "platform/Ascii.h"
#include "platform/Clock.h"
#include "platform/Environment.h"

namespace {
const char* const kWeekdays[] = {"sunday",   "monday", "tuesday", "wednesday",
                                 "thursday", "friday", "saturday"};

// The variables' values for one expansion, which cannot change them: a long
// expansion reads the same few names millions of times, and each read of the
// process environment walks all of it. Past kRememberedBytes of names a name
// is read each time, so that no text makes this hold more than that.
class TValues {
public:
    explicit TValues(const platform::TEnvironment& environment) : environment_(environment) {}

    // Valid until the next call.
    const std::string& get(const std::string& name) {
        if (auto it = known_.find(name); it != known_.end()) return it->second;
        if (rememberedBytes_ + name.size() > kRememberedBytes)
            return last_ = environment_.get(name);
        rememberedBytes_ += name.size();
        return known_.emplace(name, environment_.get(name)).first->second;
    }

private:
    static constexpr std::size_t kRememberedBytes = 64 * 1024;
    const platform::TEnvironment& environment_;
    std::unordered_map<std::string, std::string> known_;
    std::size_t rememberedBytes_ = 0;
    std::string last_;
};

}  // namespace

std::string upstr(std::string S) {
    return platform::upcased(std::move(S));
}

// Each step replaces the first pair of "%" of the text, which is what lets a
// value's own "%NAME%" be expanded in turn and a value's lone "%" pair with
// one of the text after it. The text before the first "%" is final at every
// step and goes to `out`; the rest is kept reversed in `pending`, so that a
// value is put in front of it by appending, and every step costs what it
// reads and writes, not the length of the text.
//
// A step that puts a value holding "%" in front is the only one that can
// keep an expansion going for ever, and then only by coming back to a text
// still to be read that it had before (the same state, since a step depends
// on nothing else) or by growing. The state at such steps is compared with
// one saved at steps 1, 2, 4, 8, ... (Brent's cycle detection), which finds
// any repeat within twice its period, and the size is bounded. Either way
// the expansion stops and the text still to be read stays as written. The
// number of steps is not bounded: every finite expansion is carried out to
// its end, and one that grows ends at the size bound.
std::string expand(std::string S, const platform::TEnvironment& environment, std::size_t maxSize) {
    // Without two "%" nothing can expand: the text is handed back as it is,
    // not copied twice on the way.
    if (const std::size_t first = S.find('%');
        first == std::string::npos || S.find('%', first + 1) == std::string::npos)
        return S;
    TValues values(environment);
    std::string pending(S.rbegin(), S.rend());
    std::string out;
    std::string saved;
    bool haveSaved = false;
    std::size_t power = 1, steps = 0;
    const auto sameState = [&] {
        // From the back: the text to be read next is where two states differ.
        return haveSaved && saved.size() == pending.size() &&
               std::equal(pending.rbegin(), pending.rend(), saved.rbegin());
    };
    for (;;) {
        const std::size_t p1 = pending.rfind('%');
        if (p1 == std::string::npos || p1 == 0) break;
        const std::size_t p2 = pending.rfind('%', p1 - 1);
        if (p2 == std::string::npos) break;  // a "%" without a partner stays
        out.append(pending.rbegin(), pending.rbegin() + std::ptrdiff_t(pending.size() - 1 - p1));
        const std::string name(pending.rbegin() + std::ptrdiff_t(pending.size() - p1),
                               pending.rbegin() + std::ptrdiff_t(pending.size() - p2 - 1));
        pending.resize(p2);
        const std::string& value = values.get(name);
        if (value.find('%') == std::string::npos) {
            out += value;
            if (out.size() + pending.size() > maxSize) break;
            continue;
        }
        pending.append(value.rbegin(), value.rend());
        if (out.size() + pending.size() > maxSize || sameState()) break;
        if (++steps == power) {
            saved = pending;
            haveSaved = true;
            power *= 2;
            steps = 0;
        }
    }
    out.append(pending.rbegin(), pending.rend());
    return out;
}

std::string datepart(char L, bool Long, const platform::TClock& clock) {
    platform::TDate date = clock.today();
    L = platform::upcase(L);
    auto twoDigits = [](int n) {
        std::string s = "0" + std::to_string(n);
        return s.substr(s.size() - 2);
    };
    switch (L) {
        case 'W':
            return kWeekdays[date.dayOfWeek % 7];
        case 'D':
            return Long ? twoDigits(date.day) : std::to_string(date.day);
        case 'M':
            return Long ? twoDigits(date.month) : std::to_string(date.month);
        case 'Y': {
            std::string y = std::to_string(date.year);
            return Long || y.size() < 4 ? y : y.substr(2, 2);
        }
        default:
            return {};
    }
}

std::string cutField(std::string& rest) {
    std::size_t semi = rest.find(';');
    if (semi == std::string::npos) return {};
    if (semi < rest.size() - semi) {
        std::string field = rest.substr(0, semi);
        rest.erase(0, semi + 1);
        return field;
    }
    // The field is the larger part (a SAY of megabytes): it keeps the line's
    // bytes and the rest is copied, so the line is never held twice.
    std::string field = std::move(rest);
    rest = field.substr(semi + 1);
    field.resize(semi);
    return field;
}

int rpos(const std::string& S, char C) {
    std::size_t p = S.rfind(C);
    return p == std::string::npos ? 0 : int(p + 1);
}

std::int32_t vals(const std::string& S) {
    std::size_t i = 0;
    while (i < S.size() && S[i] == ' ') ++i;
    bool negative = false;
    if (i < S.size() && (S[i] == '+' || S[i] == '-')) negative = S[i++] == '-';
    bool hex = false;
    if (i < S.size() && (S[i] == '$' || S[i] == 'x' || S[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < S.size() && S[i] == '0' && (S[i + 1] == 'x' || S[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Hexadecimal may use all 32 bits; decimal must fit the signed range.
    const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t value = 0;
    for (; i < S.size(); ++i) {
        char c = S[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        std::uint64_t next = value * (hex ? 16 : 10) + std::uint64_t(digit);
        if (next > limit) break;
        value = next;
    }
    if (i < S.size()) return std::int32_t(std::uint32_t(value));  // stopped: no sign
    std::uint32_t bits = std::uint32_t(value);
    return std::int32_t(negative ? 0u - bits : bits);
}

std::string readField(std::string& rest, TFieldForm form,
                      const platform::TEnvironment& environment) {
    std::string field = cutField(rest);
    switch (form) {
        case TFieldForm::UpcasedExpanded:
            return expand(upstr(std::move(field)), environment);
        case TFieldForm::ExpandedOnly:
            return expand(std::move(field), environment);
        case TFieldForm::UpcasedOnly:
            break;
    }
    return upstr(std::move(field));
}

// A LABEL line named `label`: its command word (before the first ";") and
// its first field are compared upper-cased, the field not expanded. No
// upper-cased copy is made: a jump compares every line of the script's head.
bool isLabelLine(std::string_view line, std::string_view label) {
    std::size_t semi = line.find(';');
    if (semi == std::string_view::npos || !platform::upcasedEquals(line.substr(0, semi), "LABEL"))
        return false;
    std::size_t end = line.find(';', semi + 1);
    if (end == std::string_view::npos) return false;  // no field: the name is empty
    return platform::upcasedEquals(line.substr(semi + 1, end - semi - 1), label);
}

std::uint32_t repeatInterval(const std::string& minutes) {
    return std::uint32_t(vals(minutes)) * 60000u;
}
