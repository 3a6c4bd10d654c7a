// Variables: upper-casing, %NAME% expansion, the date parts and SET.
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "runner/Unit1.h"

namespace {
const char* const kWeekdays[] = {"sunday",   "monday", "tuesday", "wednesday",
                                 "thursday", "friday", "saturday"};

// How many times values that bring in a "%" of their own are expanded in
// one text. Values without "%" always are; this bound is what makes a
// variable that refers to itself (X = %X%) end.
constexpr int kNestedExpansions = 100;
}  // namespace

std::string upstr(std::string S) {
    for (char& c : S)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return S;
}

// Each step replaces the first pair of "%" of the current text, which is what
// lets a value's own "%NAME%" be expanded in turn. The text before the first
// "%" is final at every step, so it is kept aside instead of being searched
// again; only a value holding a "%" is put back in front of the rest.
std::string expand(std::string S) {
    std::string out;
    std::size_t pos = 0;
    int nested = 0;
    for (;;) {
        std::size_t p1 = S.find('%', pos);
        if (p1 == std::string::npos) break;
        std::size_t p2 = S.find('%', p1 + 1);
        if (p2 == std::string::npos) break;  // a "%" without a partner stays
        std::string value = platform::getEnv(std::string_view(S).substr(p1 + 1, p2 - p1 - 1));
        out.append(S, pos, p1 - pos);
        if (value.find('%') == std::string::npos) {
            out += value;
            pos = p2 + 1;
            continue;
        }
        if (++nested > kNestedExpansions) {
            pos = p1;  // give up: the reference stays as written
            break;
        }
        S = value + S.substr(p2 + 1);
        pos = 0;
    }
    out.append(S, pos, std::string::npos);
    return out;
}

std::string datepart(char L, bool Long) {
    platform::TDate date = platform::today();
    if (L >= 'a' && L <= 'z') L = char(L - 'a' + 'A');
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

bool TForm1::cmdSet(std::string&, std::string& rest) {
    std::string Variable = upstr(cutField(rest));
    std::string Content = upstr(cutField(rest));
    // ORDER: each comparison sees Content after the earlier ones.
    if (Content == "_DOW") Content = datepart('W', false);
    if (Content == "_M") Content = datepart('M', false);
    if (Content == "_D") Content = datepart('D', false);
    if (Content == "_Y") Content = datepart('Y', false);
    if (Content == "_MM") Content = datepart('M', true);
    if (Content == "_DD") Content = datepart('D', true);
    if (Content == "_YY") Content = datepart('Y', true);
    if (Content == "_HOMEDIR") {
        std::string arg = commandLine_.ParamStr(1);
        // The folder part ends at the last "/" or "\".
        int cut = std::max(rpos(arg, '/'), rpos(arg, '\\'));
        Content = arg.substr(0, std::size_t(cut));
        if (Content.empty()) {
            const std::string& self = commandLine_.programPath;
            Content = self.substr(0, std::size_t(rpos(self, '/')));
        }
    }
    log("Set " + Variable + "=" + Content);
    platform::setEnv(Variable, Content);
    return true;
}
