// TColor: $00BBGGRR for RGB colours, $800000nn for the system colour nn; the
// colour names and the colour notation of key lists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clWindow = 0x80000005;
constexpr TColor clWindowText = 0x80000008;

constexpr TColor RGB(unsigned r, unsigned g, unsigned b) {
    return TColor(r | (g << 8) | (b << 16));
}

constexpr bool isSystemColor(TColor c) {
    return (c & 0xFF000000u) == 0x80000000u;
}

// Squared distance of two RGB colours, for finding the nearest.
int colorDistance(TColor a, TColor b);

// The colour for a constant's name ("clRed", "clWindow"); false for an
// unknown name.
bool colorFromName(std::string_view name, TColor& color);

// The colour notation of key lists: one of 16 names, or RRGGBB in hex with
// an optional "#" or "$"; white when it is neither.
TColor ParseColor(const std::string& Text);
