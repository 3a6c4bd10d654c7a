// The runner's string routines: upstr, rpos, vals, expand, datepart.
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/Environment.h"
#include "runner/script/ScriptText.h"

namespace {

TEST(Upstr, OnlyAsciiLettersChange) {
    EXPECT_EQ(upstr("say;Hello 1;"), "SAY;HELLO 1;");
    EXPECT_EQ(upstr("\xe4\xf6\xfc\xdf"), "\xe4\xf6\xfc\xdf");  // 8-bit letters stay
    EXPECT_EQ(upstr(std::string("a\0b", 3)), std::string("A\0B", 3));
    EXPECT_EQ(upstr(""), "");
}

TEST(Rpos, FindsTheLastOccurrence) {
    EXPECT_EQ(rpos("C:\\TOOLS\\RUN.EXE", '\\'), 9);
    EXPECT_EQ(rpos("/usr/bin/pimbrel", '/'), 9);
    EXPECT_EQ(rpos("abc", '/'), 0);
    EXPECT_EQ(rpos("", '/'), 0);
    EXPECT_EQ(rpos("aA", 'a'), 1);  // compared exactly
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
    for (auto& c : cases) EXPECT_EQ(vals(c.s), c.want) << '"' << c.s << '"';
}

class Expand : public ::testing::Test {
protected:
    platform::TMemoryEnvironment env{{
        {"PIMBREL_T_A", "alpha"},
        {"PIMBREL_T_REF", "%PIMBREL_T_A%!"},
        {"PIMBREL_T_SELF", "%PIMBREL_T_SELF%"},
        {"PIMBREL_T_TWICE", "%PIMBREL_T_TWICE%%PIMBREL_T_TWICE%"},
        {"PIMBREL_T_HALF", "x%"},
        {"PIMBREL_T_LONG", std::string(10000, 'v')},
        {"Q", "q"},
        {"R", "%Q%"},
        {"PING", "%PONG%"},
        {"PONG", "<%PING%"},
        {"GROW", "a%GROW%"},
        {"BACK", "%BACK"},
    }};
    std::string expand(const std::string& text) { return ::expand(text, env); }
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
        // A value that names itself without a partner for its "%" ends:
        // "%BACK" + "%%" reads as %BACK% again, then "%BACK" is left.
        {"%BACK%%", "%BACK"},
        {"no percent", "no percent"},
        {"%", "%"},
        {"", ""},
    };
    for (auto& c : cases) EXPECT_EQ(expand(c.in), c.want) << c.in;
}

TEST_F(Expand, EveryReferenceOfAFiniteExpansionIsExpanded) {
    // 101 references to a value that itself holds a "%": each one counts.
    std::string text;
    for (int i = 0; i < 101; ++i) text += "%R%";
    EXPECT_EQ(expand(text), std::string(101, 'q'));
    text.clear();
    for (int i = 0; i < 100000; ++i) text += "%R%-";
    std::string want;
    for (int i = 0; i < 100000; ++i) want += "q-";
    EXPECT_EQ(expand(text), want);
}

// Long finite expansions give their whole result, however many of their
// steps bring in a value that holds "%".
TEST_F(Expand, LongFiniteExpansionsAreExpandedWhole) {
    // Each of V1 to V18 refers twice to the next one: V1 is 2^18 times V19.
    for (int i = 1; i < 19; ++i) {
        const std::string next = "%V" + std::to_string(i + 1) + "%";
        env.set("V" + std::to_string(i), next + next);
    }
    env.set("V19", "X");
    std::string many, distinct;
    for (int i = 0; i < 140000; ++i) many += "%R%";
    for (int i = 0; i < 20000; ++i) distinct += "%NO_SUCH_" + std::to_string(i) + "%%R%";
    struct {
        const char* name;
        std::string in, want;
    } cases[] = {
        {"a value that doubles 18 times", "%V1%", std::string(262144, 'X')},
        {"140,000 references to a value with a reference", many, std::string(140000, 'q')},
        {"20,000 names that are not set", distinct, std::string(20000, 'q')},
    };
    for (const auto& c : cases) {
        const std::string got = expand(c.in);
        EXPECT_EQ(got.size(), c.want.size()) << c.name;
        // The text after the expanded part, rather than two huge strings.
        EXPECT_TRUE(got == c.want)
            << c.name << ": " << got.substr(std::min(got.size(), got.find_first_not_of(c.want[0])));
    }
}

TEST_F(Expand, StopsOnlyWhatCanNeverEnd) {
    // A cycle of names leaves the reference that would repeat as written.
    EXPECT_EQ(expand("<%PIMBREL_T_SELF%>"), "<%PIMBREL_T_SELF%>");
    std::string ping = expand("[%PING%]");
    EXPECT_EQ(ping.rfind("[<", 0), 0u) << ping;
    EXPECT_TRUE(ping.ends_with("%PING%]") || ping.ends_with("%PONG%]")) << ping;
    // A value that adds a character at every turn.
    std::string grow = expand("%GROW%.");
    EXPECT_EQ(grow.substr(grow.size() - 7), "%GROW%.");
    EXPECT_EQ(grow.find_first_not_of('a'), grow.size() - 7);
    // One that adds more to what is still to be read than to what is done
    // never comes back to a state it had: it stops at the size bound.
    env.set("PIMBREL_T_CREEP", "\x07%PIMBREL_T_CREEP%zz");
    std::string creep = expand("%PIMBREL_T_CREEP%");
    EXPECT_LE(creep.size(), kMaxExpandedSize + 64);
    EXPECT_GT(creep.size(), kMaxExpandedSize - 64);
    EXPECT_EQ(creep.find("%PIMBREL_T_CREEP%"), creep.find_first_not_of('\x07'));
    EXPECT_EQ(creep.find_first_not_of('z', creep.find("%PIMBREL_T_CREEP%") + 17),
              std::string::npos);
    // A value that doubles the text stops at the size bound.
    std::string twice = expand("%PIMBREL_T_TWICE%");
    EXPECT_LE(twice.size(), 16u * 1024 * 1024 + 64);
    EXPECT_GT(twice.size(), 1000000u);
    EXPECT_EQ(twice.find_first_not_of("%PIMBREL_TWICE"), std::string::npos);
}

TEST_F(Expand, ASmallerSizeBoundStopsGrowingTextsSooner) {
    env.set("PIMBREL_T_CREEP", "\x07%PIMBREL_T_CREEP%zz");
    for (const char* text :
         {"%PIMBREL_T_TWICE%", "%PIMBREL_T_CREEP%", "%PIMBREL_T_A%%PIMBREL_T_CREEP%"}) {
        const std::string got = ::expand(text, env, 4096);
        EXPECT_LE(got.size(), 4096u + 64) << text;
        EXPECT_GT(got.size(), 4096u - 64) << text;
    }
    // What ends below the bound is whole.
    EXPECT_EQ(::expand("%PIMBREL_T_REF%%PIMBREL_T_REF%", env, 64), "alpha!alpha!");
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

TEST(Datepart, GivesThePartsOfTheClocksDay) {
    platform::TFixedClock clock{{2025, 1, 9, 4}};  // a Thursday
    struct {
        char letter;
        bool Long;
        const char* want;
    } cases[] = {
        {'W', false, "thursday"}, {'w', true, "thursday"}, {'D', false, "9"},
        {'D', true, "09"},        {'M', false, "1"},       {'M', true, "01"},
        {'Y', false, "25"},       {'Y', true, "2025"},     {'Q', false, ""},
    };
    for (auto& c : cases)
        EXPECT_EQ(datepart(c.letter, c.Long, clock), c.want) << c.letter << c.Long;
    clock.set({2024, 12, 31, 2});
    EXPECT_EQ(datepart('D', true, clock), "31");
    EXPECT_EQ(datepart('M', false, clock), "12");
    EXPECT_EQ(datepart('W', false, clock), "tuesday");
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
