// Colour names and the colour notation.
#include "colorlog/Colors.h"

#include <algorithm>

#include "platform/Ascii.h"

namespace {

// The one table of colour names. The 16 plain colours are what the colour
// notation knows (upper-cased, without "cl"); the constants' names, as the
// form's design writes them, add the system colours.
struct TNamedColor {
    std::string_view name;
    TColor color;
    bool notation;  // known to ParseColor
};
constexpr TNamedColor kColors[] = {
    {"Black", clBlack, true}, {"Maroon", clMaroon, true},   {"Green", clGreen, true},
    {"Olive", clOlive, true}, {"Navy", clNavy, true},       {"Purple", clPurple, true},
    {"Teal", clTeal, true},   {"Gray", clGray, true},       {"Silver", clSilver, true},
    {"Red", clRed, true},     {"Lime", clLime, true},       {"Yellow", clYellow, true},
    {"Blue", clBlue, true},   {"Fuchsia", clFuchsia, true}, {"Aqua", clAqua, true},
    {"White", clWhite, true}, {"Window", clWindow, false},  {"WindowText", clWindowText, false},
};

bool isBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// "$" followed by hexadecimal digits, as a 32-bit value.
bool hexValue(const std::string& s, std::uint32_t& value) {
    if (s.size() < 2 || s[0] != '$') return false;
    std::uint64_t v = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        char c = s[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * 16 + std::uint64_t(d);
        if (v > 0xFFFFFFFFull) return false;
    }
    value = std::uint32_t(v);
    return true;
}

}  // namespace

int colorDistance(TColor a, TColor b) {
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        int x = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        d += x * x;
    }
    return d;
}

bool colorFromName(std::string_view name, TColor& color) {
    if (name.size() < 2 || name.substr(0, 2) != "cl") return false;
    name.remove_prefix(2);
    for (const TNamedColor& n : kColors)
        if (n.name == name) {
            color = n.color;
            return true;
        }
    return false;
}

TColor ParseColor(const std::string& Text) {
    std::size_t b = 0, e = Text.size();
    while (b < e && isBlank(Text[b])) ++b;
    while (e > b && isBlank(Text[e - 1])) --e;
    std::string s = Text.substr(b, std::min<std::size_t>(e - b, 10));
    s = platform::upcased(std::move(s));
    for (const TNamedColor& n : kColors)
        if (n.notation && platform::upcasedEquals(n.name, s)) return n.color;
    if (std::size_t hash = s.find('#'); hash != std::string::npos) s.erase(hash, 1);
    std::uint32_t rgb;
    if (!hexValue(s.find('$') != std::string::npos ? s : "$" + s, rgb)) return 0xFFFFFF;
    // Written RRGGBB; held $00BBGGRR.
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}
