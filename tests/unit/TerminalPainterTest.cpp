// Log lines coloured for a terminal with the main window's six rules.
#include <gtest/gtest.h>
#include <QResource>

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

// Every run in the terminal reads the design: stored as it is, it is read
// from the program's own pages, without a decompressor's code and memory
// for a few kilobytes.
TEST(DesignResource, IsStoredUncompressed) {
    TFormDesign::instance();  // the resources are registered with it
    QResource design(":/Form1.json");
    ASSERT_TRUE(design.isValid());
    EXPECT_EQ(design.compressionAlgorithm(), QResource::NoCompression);
}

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

TEST(TerminalPriorities, ReservedOnesHaveTheirOwnLookAndPlainOnesJoin) {
    using Depth = TTerminalPainter::Depth;
    const std::string red16 = "91", red24 = "38;2;255;0;0";
    const struct {
        int z;
        Depth depth;
        std::string want;
    } cases[] = {
        {251, Depth::Colors16, sgr(red16) + "[ab]" + kReset},
        {252, Depth::Colors16, sgr(red16 + ";4") + "[ab]" + kReset},    // underlined
        {253, Depth::Colors16, sgr(red16 + ";101") + "[ab]" + kReset},  // filled
        {253, Depth::TrueColor, sgr(red24 + ";48;2;255;0;0") + "[ab]" + kReset},
        {254, Depth::Colors16, "[ab]"},  // left as it is
        {255, Depth::TrueColor, "[ab]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.z);
        TDrawRules rules;
        TColorRule& high = rules.Add();
        high.KeyDrawingType = dtBeginEnd;
        high.ZOrder = std::uint8_t(c.z);
        high.setKeyBegEndLst({"[;];red"});
        TColorRule& low = rules.Add();  // hidden under the first
        low.KeyDrawingType = dtBeginEnd;
        low.setKeyBegEndLst({"a;b;blue"});
        EXPECT_EQ(TTerminalPainter(rules, c.depth).paint("[ab]"), c.want);
    }
    // Two plain priorities of one colour side by side: one stretch, as a
    // terminal draws them alike.
    TDrawRules rules;
    TColorRule& tail = rules.Add();
    tail.KeyDrawingType = dtBeginLineEnd;
    tail.ZOrder = 1;
    tail.setKeyLineEndLst({"x;red"});
    TColorRule& range = rules.Add();
    range.KeyDrawingType = dtBeginEnd;
    range.ZOrder = 5;
    range.setKeyBegEndLst({"b;d;red"});
    EXPECT_EQ(TTerminalPainter(rules, Depth::Colors16).paint("-xabcde"),
              "-" + sgr(red16) + "xabcde" + kReset);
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
