// REPEAT's interval arithmetic and timer, ICON, and IF in bulk.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <fstream>

#include "RunFixture.h"
#include "platform/Timer.h"

namespace {

// Text that starts with no number counts as 0. The product keeps its low 32 bits: 71583 * 60000 =
// 4294980000, less 4294967296, leaves 12704 ms, under 13 seconds.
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

class FlowCommands : public RunFixture {
protected:
    QTemporaryDir dir;
    // Binary mode keeps the \r\n bytes as given. The unnamed stream closes at the end of its
    // statement, so the file is complete before the run gets its path.
    void withScript(const std::string& bytes) {
        std::string path = dir.filePath("s.pmb").toStdString();
        std::ofstream(path, std::ios::binary) << bytes;
        makeRun({path});
        scriptRun->start();
        scriptRun->pumpTimer().setEnabled(false);  // lines are fed by hand
    }
};

TEST_F(FlowCommands, TenThousandIfsInARow) {
    withScript("LABEL;L;\r\nSAY;x;\r\n");
    for (int i = 0; i < 10000; ++i) {
        scriptRun->Operation("IF;PIMBREL_FLOW_UNSET;YES;L;;");  // false, no False label: nothing
        ASSERT_TRUE(scriptRun->state().Ready);
    }
    EXPECT_EQ(logLines().size(), 2u);
    // An empty Compare field matches the unset variable. A taken jump logs three lines, so the
    // total is 2 + 3 * 10000 = 30002.
    for (int i = 0; i < 10000; ++i)
        scriptRun->Operation("IF;PIMBREL_FLOW_UNSET;;L;;");  // true: jumps
    EXPECT_TRUE(scriptRun->state().Ready);
    EXPECT_EQ(logLines().size(), 2u + 3 * 10000);
    EXPECT_EQ(logLines().back(), " :L");
}

TEST_F(FlowCommands, RepeatArmsTheRepeatTimerAndAnEqualIntervalKeepsItsCount) {
    withScript("");
    EXPECT_EQ(run("REPEAT;2;"), (std::vector<std::string>{"Repeat after 2 min."}));
    EXPECT_TRUE(scriptRun->repeatTimer().Enabled());
    EXPECT_EQ(scriptRun->repeatTimer().Interval(), 120000u);
    std::int64_t left = scriptRun->repeatTimer().remainingTime();
    run("REPEAT;2;");
    // Both reads may fall in the same millisecond, so equality passes; a count that went back up
    // fails.
    EXPECT_LE(scriptRun->repeatTimer().remainingTime(), left);
    run("REPEAT;0;");  // never ticks
    EXPECT_EQ(scriptRun->repeatTimer().remainingTime(), -1);
    run("REPEAT;-1;");  // a wrapped interval still waits, beyond QTimer's own range
    // -1 minute wraps to 4294907296 ms, past the 2147483647 that QTimer's int can hold. The lower
    // bound leaves room for time already elapsed.
    EXPECT_GT(scriptRun->repeatTimer().remainingTime(), std::int64_t(4000000000));
}

TEST_F(FlowCommands, IconSetsTheRunsPictureByColourName) {
    withScript("");
    QSignalSpy changed(scriptRun.get(), &TScriptRun::iconChanged);
    EXPECT_EQ(scriptRun->iconIndex(), 10);
    EXPECT_TRUE(run("ICON;red;").empty());
    EXPECT_EQ(scriptRun->iconIndex(), 8);
    run("ICON;violet;");
    EXPECT_EQ(scriptRun->iconIndex(), 10);
    // Going from 10 to 8 and back gives two signals. ASSERT stops here on a mismatch, before at(0)
    // could index an empty list.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 8);
}

}  // namespace
