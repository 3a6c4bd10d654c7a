// Variables: upper-casing, %NAME% expansion, the date parts and SET.
#include <algorithm>

#include "platform/Ascii.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "runner/Commands.h"
#include "runner/Unit1.h"

namespace {
const char* const kWeekdays[] = {"sunday",   "monday", "tuesday", "wednesday",
                                 "thursday", "friday", "saturday"};

// An expansion whose text (what is final plus what is still to be read)
// grows past this is stopped: a value that brings in two references to
// itself doubles the text at every step and would never end.
constexpr std::size_t kMaxExpandedSize = 16 * 1024 * 1024;
// Nor may it take more steps that bring in a value holding "%" than this: a
// value that adds a few bytes at every step reaches the size bound only
// after millions of them, seconds of a frozen window. A script's own nesting
// is a handful of steps per reference.
constexpr std::size_t kMaxNestedSteps = 1 << 17;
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
// the expansion stops and the text still to be read stays as written.
std::string expand(std::string S, const platform::TEnvironment& environment) {
    std::string pending(S.rbegin(), S.rend());
    std::string out;
    std::string saved;
    bool haveSaved = false;
    std::size_t power = 1, steps = 0, nested = 0;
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
        const std::string value = environment.get(name);
        if (value.find('%') == std::string::npos) {
            out += value;
            if (out.size() + pending.size() > kMaxExpandedSize) break;
            continue;
        }
        pending.append(value.rbegin(), value.rend());
        if (out.size() + pending.size() > kMaxExpandedSize || ++nested > kMaxNestedSteps ||
            sameState())
            break;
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

bool cmdSet(TForm1& Form, TScriptLine& Line) {
    const platform::TClock& clock = Form.services().clock;
    std::string Variable = upstr(cutField(Line.rest));
    std::string Content = upstr(cutField(Line.rest));
    // ORDER: each comparison sees Content after the earlier ones.
    if (Content == "_DOW") Content = datepart('W', false, clock);
    if (Content == "_M") Content = datepart('M', false, clock);
    if (Content == "_D") Content = datepart('D', false, clock);
    if (Content == "_Y") Content = datepart('Y', false, clock);
    if (Content == "_MM") Content = datepart('M', true, clock);
    if (Content == "_DD") Content = datepart('D', true, clock);
    if (Content == "_YY") Content = datepart('Y', true, clock);
    if (Content == "_HOMEDIR") {
        const platform::TCommandLine& commandLine = Form.commandLine();
        std::string arg = commandLine.ParamStr(1);
        // The folder part ends at the last "/" or "\".
        int cut = std::max(TForm1::rpos(arg, '/'), TForm1::rpos(arg, '\\'));
        Content = arg.substr(0, std::size_t(cut));
        if (Content.empty()) {
            const std::string& self = commandLine.programPath;
            Content = self.substr(0, std::size_t(TForm1::rpos(self, '/')));
        }
    }
    Form.log("Set " + Variable + "=" + Content);
    Form.services().environment.set(Variable, Content);
    return true;
}
