// The environment stores match names without regard to case, by one rule for
// the process's own and the one in memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "platform/Environment.h"

namespace {

// The rules every store keeps; returns what went wrong, empty when nothing.
std::string storeRules(platform::TEnvironment& env) {
    std::ostringstream bad;
    auto expect = [&](bool ok, const char* what) {
        if (!ok) bad << what << "; ";
    };
    expect(env.set("PIMBREL_ENV_A", "one"), "set");
    expect(env.get("pimbrel_env_a") == "one", "lower-case name finds it");
    expect(env.get("Pimbrel_Env_A") == "one", "mixed-case name finds it");
    expect(env.get("PIMBREL_ENV_MISSING").empty(), "missing reads empty");
    expect(!env.set("", "x"), "empty name refused");
    expect(!env.set("A=B", "x"), "name with = refused");
    expect(!env.set(std::string("A\0B", 3), "x"), "name with NUL refused");
    expect(env.get("").empty(), "empty name reads empty");
    expect(
        env.set("PIMBREL_ENV_NUL", std::string("ab\0cd", 5)) && env.get("PIMBREL_ENV_NUL") == "ab",
        "a value ends at a NUL");
    expect(env.set("PIMBREL_ENV_EMPTY", "") && env.get("PIMBREL_ENV_EMPTY").empty(),
           "empty value reads as unset");
    return bad.str();
}

TEST(MemoryEnvironment, KeepsTheRules) {
    platform::TMemoryEnvironment env;
    EXPECT_EQ(storeRules(env), "");
}

TEST(MemoryEnvironment, AnotherSpellingKeepsTheExistingNameAndExactWins) {
    platform::TMemoryEnvironment env{{{"Pimbrel_Mixed", "old"}}};
    ASSERT_TRUE(env.set("PIMBREL_MIXED", "new"));
    // Programs started later look names up exactly: they find the old name.
    EXPECT_EQ(env.variables(), (platform::TMemoryEnvironment::Variables{{"Pimbrel_Mixed", "new"}}));

    platform::TMemoryEnvironment two{{{"PIMBREL_TWO", "upper"}, {"pimbrel_two", "lower"}}};
    EXPECT_EQ(two.get("pimbrel_two"), "lower");
    EXPECT_EQ(two.get("PIMBREL_TWO"), "upper");
    EXPECT_EQ(two.get("Pimbrel_Two"), "upper");  // no exact match: the first spelling
    ASSERT_TRUE(two.set("PIMBREL_TWO", "one"));
    EXPECT_EQ(two.variables(), (platform::TMemoryEnvironment::Variables{{"PIMBREL_TWO", "one"}}));
}

// The process's own store is tried in a child process: no test writes the
// environment of the test program itself.
TEST(ProcessEnvironment, KeepsTheRulesAndTheSpellingsProgramsSee) {
    EXPECT_EXIT(
        {
            platform::TProcessEnvironment& env = platform::processEnvironment();
            std::string bad = storeRules(env);
            ::setenv("Pimbrel_Mixed", "old", 1);
            if (!env.set("PIMBREL_MIXED", "new") || std::getenv("PIMBREL_MIXED") ||
                std::string(std::getenv("Pimbrel_Mixed")) != "new")
                bad += "another spelling overwrites the existing name; ";
            ::setenv("PIMBREL_TWO", "upper", 1);
            ::setenv("pimbrel_two", "lower", 1);
            if (env.get("pimbrel_two") != "lower" || env.get("PIMBREL_TWO") != "upper")
                bad += "exact spelling wins; ";
            if (!env.set("PIMBREL_TWO", "one") || std::getenv("pimbrel_two") ||
                env.get("pimbrel_two") != "one")
                bad += "other spellings are merged; ";
            std::fprintf(stderr, "%s", bad.c_str());
            std::exit(bad.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
