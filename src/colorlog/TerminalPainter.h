// Colours log lines for a terminal with the same rules and scanner as the
// window, as ANSI escapes: the 16 colours, or 24-bit where the terminal has it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "colorlog/ColorPainter.h"
#include "colorlog/DrawRules.h"
#include "colorlog/KeyDescr.h"
#include "colorlog/ScanState.h"

class TTerminalPainter {
public:
    enum class Depth { Colors16, TrueColor };

    // The rules are copied: the terminal's scan keeps its own scratch.
    TTerminalPainter(const TDrawRules& rules, Depth depth);

    // The line with colour escapes around its coloured stretches. A range
    // that opened on an earlier line and is still open is scanned together
    // with the line that opened it, so the line that closes a block
    // "<:" ... ":>" is coloured as part of it.
    std::string paint(std::string_view line);

    // The nearest of the 16 colours as an SGR foreground code (30-37, 90-97).
    static int ansiCode(TColor color);

private:
    std::string escape(TColor color, std::uint8_t priority) const;

    TScanState scan_;
    TDrawRules rules_;
    Depth depth_;
    TKeyDescrList list_{100};
    std::string context_;  // the line that opened a still-open range, and CR LF
    std::vector<TColorCell> cells_;
};
