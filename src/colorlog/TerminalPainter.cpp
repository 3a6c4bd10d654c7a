// ANSI colouring of log lines by the colour rules.
#include "colorlog/TerminalPainter.h"

namespace {
// The 16 colours a terminal's SGR codes stand for, in code order.
constexpr TColor kAnsi16[16] = {
    clBlack, clMaroon, clGreen, clOlive,  clNavy, clPurple,  clTeal, clSilver,
    clGray,  clRed,    clLime,  clYellow, clBlue, clFuchsia, clAqua, clWhite,
};

// The line that opened a range is carried to later lines only up to this
// length; a longer one is coloured line by line, as the window's look-back
// would see it.
constexpr std::size_t kMaxContext = 256 * 1024;

// Priorities that a terminal draws alike: the plain ones, and each of the
// three with a meaning of their own (underlined, filled, left alone).
int drawClass(std::uint8_t priority) {
    if (priority >= TColorPainter::kSelection) return TColorPainter::kSelection;
    if (priority >= TColorPainter::kHotSpotText) return priority;
    return 0;
}

}  // namespace

TTerminalPainter::TTerminalPainter(const TDrawRules& rules, Depth depth) : depth_(depth) {
    rules_.Assign(rules);
    // The terminal's copy never changes: its lists are parsed once here,
    // each into the table its drawing type uses, not again for every line.
    for (int r = 0; r < rules_.Count(); ++r) rules_[r].ParseLists();
}

int TTerminalPainter::ansiCode(TColor color) {
    int best = 0;
    for (int i = 1; i < 16; ++i)
        if (colorDistance(kAnsi16[i], color) < colorDistance(kAnsi16[best], color)) best = i;
    return best < 8 ? 30 + best : 90 + best - 8;
}

std::string TTerminalPainter::escape(TColor color, std::uint8_t priority) const {
    // System colours are the terminal's own.
    if (priority >= TColorPainter::kSelection || isSystemColor(color)) return {};
    std::string sgr;
    if (depth_ == Depth::TrueColor) {
        std::string rgb = std::to_string(color & 0xFF) + ";" + std::to_string((color >> 8) & 0xFF) +
                          ";" + std::to_string((color >> 16) & 0xFF);
        sgr = "38;2;" + rgb;
        if (priority == TColorPainter::kHotSpotMarker) sgr += ";48;2;" + rgb;
    } else {
        int code = ansiCode(color);
        sgr = std::to_string(code);
        if (priority == TColorPainter::kHotSpotMarker) sgr += ";" + std::to_string(code + 10);
    }
    if (priority == TColorPainter::kHotSpotText) sgr += ";4";
    return "\x1b[" + sgr + "m";
}

std::string TTerminalPainter::paint(std::string_view line) {
    std::string text = context_;
    const std::size_t lineStart = text.size();
    text.append(line);

    scan_.resetCoveredRange();
    list_.markAllFree();
    int used = 0;
    const char* openAt = nullptr;
    for (int r = 0; r < rules_.Count(); ++r) {
        TColorRule& rule = rules_[r];
        if (!rule.Enabled) continue;
        used = rule.FindKeys(scan_, used, text.data(), text.data(), int(text.size()), list_);
        if (rule.OpenRangeAt() && (!openAt || rule.OpenRangeAt() < openAt))
            openAt = rule.OpenRangeAt();
    }

    cells_.resize(line.size());
    TColorPainter::mergeByPriority(list_, std::int64_t(lineStart), cells_);

    std::string out;
    out.reserve(line.size() + 16);
    std::size_t i = 0;
    while (i < line.size()) {
        std::size_t j = i + 1;
        const TColorCell& c = cells_[i];
        while (j < line.size() && cells_[j].covered == c.covered && cells_[j].color == c.color &&
               drawClass(cells_[j].priority) == drawClass(c.priority))
            ++j;
        std::string esc = c.covered ? escape(c.color, c.priority) : std::string();
        out += esc;
        out.append(line.substr(i, j - i));
        if (!esc.empty()) out += "\x1b[0m";
        i = j;
    }

    // While a range is open, only the line that opened it matters to later
    // lines: whether the range closes depends on its begin and the line
    // being painted, not on the lines between.
    if (!openAt)
        context_.clear();
    else if (openAt >= text.data() + lineStart)
        context_ = line.size() < kMaxContext ? std::string(line) + "\r\n" : std::string();
    return out;
}
