// Log lines coloured for a terminal with the main window's six rules.
#include <gtest/gtest.h>

#include "colorlog/TerminalPainter.h"
#include "runner/FormDesign.h"

namespace {

const std::string kReset = "\x1b[0m";
std::string sgr(const std::string& codes) {
    return "\x1b[" + codes + "m";
}

class TerminalPainter : public ::testing::Test {
protected:
    TDrawRules design;
    void SetUp() override { TFormDesign::instance().loadColorRules("Memo1", design); }
};

TEST_F(TerminalPainter, MarksColourTheRestOfTheirLine) {
    TTerminalPainter p(design, TTerminalPainter::Depth::Colors16);
    struct {
        std::string line, want;
    } cases[] = {
        {"plain text", "plain text"},
        {"ERROR: Can not find x", sgr("91") + "ERROR: Can not find x" + kReset},
        {"say ERROR: late", "say " + sgr("91") + "ERROR: late" + kReset},
        {"NOTE: Type", sgr("32") + "NOTE: Type" + kReset},
        {"RESULT: Answer", sgr("90") + "RESULT: Answer" + kReset},
        {" :LOOP", sgr("94") + " :LOOP" + kReset},
        {"<: listing", sgr("36") + "<: listing" + kReset},
        {"", ""},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (auto& c : cases) EXPECT_EQ(p.paint(c.line), c.want) << c.line;
}

TEST_F(TerminalPainter, AConsoleBlockIsTealUpToItsEnd) {
    TTerminalPainter p(design, TTerminalPainter::Depth::Colors16);
    EXPECT_EQ(p.paint("<: DOS Console"), sgr("36") + "<: DOS Console" + kReset);
    EXPECT_EQ(p.paint("<: a line"), sgr("36") + "<: a line" + kReset);
    // No "<:" of its own: teal as the end of the open block, which outranks
    // the label mark " :" up to the ":>"; the mark's tail goes on after it.
    EXPECT_EQ(p.paint("DOS Console :> after"),
              sgr("36") + "DOS Console :>" + kReset + sgr("94") + " after" + kReset);
    EXPECT_EQ(p.paint("after:> the block"), "after:> the block");
}

TEST_F(TerminalPainter, TrueColorGivesTheRulesOwnColours) {
    TTerminalPainter p(design, TTerminalPainter::Depth::TrueColor);
    EXPECT_EQ(p.paint("ERROR: x"), sgr("38;2;255;0;0") + "ERROR: x" + kReset);
    EXPECT_EQ(p.paint("RESULT: x"), sgr("38;2;128;128;128") + "RESULT: x" + kReset);
}

TEST(TerminalColors, NearestOfTheSixteen) {
    struct {
        TColor color;
        int code;
    } cases[] = {
        {clBlack, 30}, {clMaroon, 31}, {clTeal, 36},           {clSilver, 37},         {clGray, 90},
        {clRed, 91},   {clWhite, 97},  {RGB(250, 10, 10), 91}, {RGB(0, 120, 130), 36},
    };
    for (auto& c : cases) EXPECT_EQ(TTerminalPainter::ansiCode(c.color), c.code) << c.color;
}

}  // namespace
