// The runner's string routines: upstr, npos, rpos, vals, expand, datepart.
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/Environment.h"
#include "runner/Unit1.h"

namespace {

TEST(Upstr, OnlyAsciiLettersChange) {
    EXPECT_EQ(upstr("say;Hello 1;"), "SAY;HELLO 1;");
    EXPECT_EQ(upstr("\xe4\xf6\xfc\xdf"), "\xe4\xf6\xfc\xdf");  // 8-bit letters stay
    EXPECT_EQ(upstr(std::string("a\0b", 3)), std::string("A\0B", 3));
    EXPECT_EQ(upstr(""), "");
}

TEST(Npos, CountsOccurrencesFromOne) {
    struct {
        const char* s;
        int n;
        int want;
    } cases[] = {
        {"a%b%c", 1, 2}, {"a%b%c", 2, 4}, {"a%b%c", 3, 0}, {"", 1, 0}, {"%%", 2, 2}, {"abc", 1, 0},
    };
    for (auto& c : cases) EXPECT_EQ(npos('%', c.s, c.n), c.want) << c.s << " " << c.n;
}

TEST(Rpos, FindsTheLastOccurrence) {
    EXPECT_EQ(TForm1::rpos("C:\\TOOLS\\RUN.EXE", '\\'), 9);
    EXPECT_EQ(TForm1::rpos("/usr/bin/pimbrel", '/'), 9);
    EXPECT_EQ(TForm1::rpos("abc", '/'), 0);
    EXPECT_EQ(TForm1::rpos("", '/'), 0);
    EXPECT_EQ(TForm1::rpos("aA", 'a'), 1);  // compared exactly
}

TEST(Vals, FollowsTheIntegerConversion) {
    struct {
        const char* s;
        std::int32_t want;
    } cases[] = {
        {"10", 10},
        {" 10", 10},
        {"10 ", 10},
        {"10 MIN", 10},
        {"1 minute", 1},
        {"-5", -5},
        {"-5X", 5},  // stopped: the sign is dropped
        {"+7", 7},
        {"$1E", 30},
        {"0x1f", 31},
        {"X10", 16},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", 214748364},  // the digit that overflows does not fit
        {"ABC", 0},
        {"", 0},
        {"-", 0},
        {"  ", 0},
    };
    for (auto& c : cases) EXPECT_EQ(TForm1::vals(c.s), c.want) << '"' << c.s << '"';
}

class Expand : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setEnv("PIMBREL_T_A", "alpha");
        platform::setEnv("PIMBREL_T_REF", "%PIMBREL_T_A%!");
        platform::setEnv("PIMBREL_T_SELF", "%PIMBREL_T_SELF%");
        platform::setEnv("PIMBREL_T_TWICE", "%PIMBREL_T_TWICE%%PIMBREL_T_TWICE%");
        platform::setEnv("PIMBREL_T_HALF", "x%");
        platform::setEnv("PIMBREL_T_LONG", std::string(10000, 'v'));
    }
};

TEST_F(Expand, ReplacesPairsOfPercent) {
    struct {
        const char* in;
        std::string want;
    } cases[] = {
        {"%PIMBREL_T_A%", "alpha"},
        {"%pimbrel_t_a%", "alpha"},  // names match without regard to case
        {"[%NO_SUCH_VARIABLE_HERE%]", "[]"},
        {"100%%", "100"},
        {"50% DONE", "50% DONE"},  // a lone "%" stays
        {"%PIMBREL_T_A%%PIMBREL_T_A%", "alphaalpha"},
        {"%PIMBREL_T_REF%", "alpha!"},               // a value's own reference is expanded in turn
        {"%PIMBREL_T_HALF%PIMBREL_T_A%", "xalpha"},  // its "%" pairs with the next one
        {"no percent", "no percent"},
        {"%", "%"},
        {"", ""},
    };
    for (auto& c : cases) EXPECT_EQ(expand(c.in), c.want) << c.in;
}

TEST_F(Expand, EndsOnValuesThatReferToThemselves) {
    EXPECT_EQ(expand("<%PIMBREL_T_SELF%>"), "<%PIMBREL_T_SELF%>");
    std::string twice = expand("%PIMBREL_T_TWICE%");
    EXPECT_LT(twice.size(), 100000u);  // bounded, not doubled for ever
    EXPECT_EQ(twice.find_first_not_of("%PIMBREL_TWICE"), std::string::npos);
}

TEST_F(Expand, ReadsLongValuesWhole) {
    EXPECT_EQ(expand("%PIMBREL_T_LONG%"), std::string(10000, 'v'));
}

TEST_F(Expand, ManyReferencesInAHugeTextStayLinear) {
    std::string text;
    for (int i = 0; i < 200000; ++i) text += "%PIMBREL_T_A%-";
    std::string out = expand(text);
    EXPECT_EQ(out.size(), 200000u * 6);
}

class Datepart : public ::testing::Test {
protected:
    void TearDown() override { platform::setClockForTesting({}); }
    void at(int y, int m, int d, int dow) {
        platform::setClockForTesting([=] { return platform::TDate{y, m, d, dow}; });
    }
};

TEST_F(Datepart, GivesThePartsOfToday) {
    at(2025, 1, 9, 4);  // a Thursday
    struct {
        char letter;
        bool Long;
        const char* want;
    } cases[] = {
        {'W', false, "thursday"}, {'w', true, "thursday"}, {'D', false, "9"},
        {'D', true, "09"},        {'M', false, "1"},       {'M', true, "01"},
        {'Y', false, "25"},       {'Y', true, "2025"},     {'Q', false, ""},
    };
    for (auto& c : cases) EXPECT_EQ(datepart(c.letter, c.Long), c.want) << c.letter << c.Long;
    at(2024, 12, 31, 2);
    EXPECT_EQ(datepart('D', true), "31");
    EXPECT_EQ(datepart('M', false), "12");
    EXPECT_EQ(datepart('W', false), "tuesday");
}

TEST(CutField, CutsUpToTheNextSemicolon) {
    std::string rest = "a; b;;c";
    EXPECT_EQ(cutField(rest), "a");
    EXPECT_EQ(cutField(rest), " b");
    EXPECT_EQ(cutField(rest), "");
    EXPECT_EQ(rest, "c");
    EXPECT_EQ(cutField(rest), "");  // no ";" left: empty, rest unchanged
    EXPECT_EQ(rest, "c");
}

}  // namespace
