// Colour names and the mapping onto Qt colours.
#include "colorlog/Colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace {
struct NamedColor {
    std::string_view name;
    TColor color;
};
constexpr NamedColor kNamed[] = {
    {"clBlack", clBlack}, {"clMaroon", clMaroon},   {"clGreen", clGreen},
    {"clOlive", clOlive}, {"clNavy", clNavy},       {"clPurple", clPurple},
    {"clTeal", clTeal},   {"clGray", clGray},       {"clSilver", clSilver},
    {"clRed", clRed},     {"clLime", clLime},       {"clYellow", clYellow},
    {"clBlue", clBlue},   {"clFuchsia", clFuchsia}, {"clAqua", clAqua},
    {"clWhite", clWhite}, {"clWindow", clWindow},   {"clWindowText", clWindowText},
};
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
    for (const auto& n : kNamed)
        if (n.name == name) {
            color = n.color;
            return true;
        }
    return false;
}

QColor toQColor(TColor color) {
    if ((color & 0xFF000000u) == 0x80000000u) {
        QPalette pal = QGuiApplication::palette();
        switch (color & 0xFF) {
            case 5:
                return pal.color(QPalette::Base);
            case 8:
                return pal.color(QPalette::Text);
            default:
                return pal.color(QPalette::Window);
        }
    }
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}
