// REPEAT's interval arithmetic, ICON's colour table, and IF in bulk.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "FormFixture.h"
#include "platform/Timer.h"

namespace {

TEST(RepeatInterval, MinutesTimesSixtyThousandIn32Bits) {
    struct {
        const char* minutes;
        std::uint32_t ms;
    } cases[] = {
        {"2", 120000u},
        {"1 MINUTE", 60000u},  // the conversion stops at the blank
        {"0", 0u},
        {"WORD", 0u},
        {"", 0u},
        {"71582", 4294920000u},
        {"71583", 12704u},          // wraps past 32 bits
        {"-1", 4294907296u},        // taken as unsigned
        {"99999999", 4225594784u},  // 5 999 999 940 000 mod 2^32
    };
    for (auto& c : cases) EXPECT_EQ(repeatInterval(c.minutes), c.ms) << c.minutes;
}

TEST(IconIndex, NamesSelectTheirImage) {
    struct {
        const char* color;
        int index;
    } cases[] = {
        {"YELLOW", 0},  {"BLUE", 1},  {"BW", 2},    {"CYAN", 3}, {"DARK", 4},
        {"GRAY", 5},    {"GREEN", 6}, {"LIGHT", 7}, {"RED", 8},  {"PINK", 9},
        {"VIOLET", 10}, {"", 10},     {"red", 10},  // the command upper-cases first; the table
                                                    // itself does not
    };
    for (auto& c : cases) EXPECT_EQ(iconIndex(c.color), c.index) << c.color;
}

class FlowCommands : public FormFixture {
protected:
    QTemporaryDir dir;
    void withScript(const std::string& bytes) {
        std::string path = dir.filePath("s.pmb").toStdString();
        std::ofstream(path, std::ios::binary) << bytes;
        makeForm({path});
        form->show();
        form->Timer1->setEnabled(false);  // lines are fed by hand
    }
};

TEST_F(FlowCommands, TenThousandIfsInARow) {
    withScript("LABEL;L;\r\nSAY;x;\r\n");
    for (int i = 0; i < 10000; ++i) {
        form->Operation("IF;PIMBREL_FLOW_UNSET;YES;L;;");  // false, no False label: nothing
        ASSERT_TRUE(form->state().Ready);
    }
    EXPECT_EQ(logLines().size(), 2u);
    for (int i = 0; i < 10000; ++i) form->Operation("IF;PIMBREL_FLOW_UNSET;;L;;");  // true: jumps
    EXPECT_TRUE(form->state().Ready);
    EXPECT_EQ(logLines().size(), 2u + 3 * 10000);
    EXPECT_EQ(logLines().back(), " :L");
}

TEST_F(FlowCommands, RepeatArmsTimer2AndAnEqualIntervalKeepsItsCount) {
    withScript("");
    EXPECT_EQ(run("REPEAT;2;"), (std::vector<std::string>{"Repeat after 2 min."}));
    EXPECT_TRUE(form->Timer2->Enabled());
    EXPECT_EQ(form->Timer2->Interval(), 120000u);
    std::int64_t left = form->Timer2->remainingTime();
    run("REPEAT;2;");
    EXPECT_LE(form->Timer2->remainingTime(), left);
    run("REPEAT;0;");  // never ticks
    EXPECT_EQ(form->Timer2->remainingTime(), -1);
    run("REPEAT;-1;");  // a wrapped interval still waits, beyond QTimer's own range
    EXPECT_GT(form->Timer2->remainingTime(), std::int64_t(4000000000));
}

TEST_F(FlowCommands, IconSetsTheTrayImageAndTheWindowIcon) {
    withScript("");
    EXPECT_EQ(form->Tray1->ImageIndex(), 10);
    EXPECT_TRUE(run("ICON;red;").empty());
    EXPECT_EQ(form->Tray1->ImageIndex(), 8);
    EXPECT_EQ(form->windowIcon().cacheKey(), form->Tray1->currentIcon().cacheKey());
    run("ICON;violet;");
    EXPECT_EQ(form->Tray1->ImageIndex(), 10);
    ASSERT_EQ(form->ImageList1.size(), 11u);
    for (const QIcon& icon : form->ImageList1) EXPECT_FALSE(icon.pixmap(16, 16).isNull());
}

}  // namespace
