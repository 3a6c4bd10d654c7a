// The environment store matches names without regard to case.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Environment.h"

namespace {

TEST(Environment, NamesMatchWithoutRegardToCase) {
    ASSERT_TRUE(platform::setEnv("PIMBREL_ENV_A", "one"));
    EXPECT_EQ(platform::getEnv("pimbrel_env_a"), "one");
    EXPECT_EQ(platform::getEnv("Pimbrel_Env_A"), "one");
    EXPECT_EQ(platform::getEnv("PIMBREL_ENV_MISSING"), "");
}

TEST(Environment, SettingAnotherSpellingKeepsTheExistingName) {
    ::setenv("Pimbrel_Mixed", "old", 1);
    ASSERT_TRUE(platform::setEnv("PIMBREL_MIXED", "new"));
    // Programs started later look names up exactly: they find the old name.
    EXPECT_STREQ(std::getenv("Pimbrel_Mixed"), "new");
    EXPECT_EQ(std::getenv("PIMBREL_MIXED"), nullptr);
}

TEST(Environment, ExactSpellingWinsAndOthersAreMerged) {
    ::setenv("PIMBREL_TWO", "upper", 1);
    ::setenv("pimbrel_two", "lower", 1);
    EXPECT_EQ(platform::getEnv("pimbrel_two"), "lower");
    EXPECT_EQ(platform::getEnv("PIMBREL_TWO"), "upper");
    ASSERT_TRUE(platform::setEnv("PIMBREL_TWO", "one"));
    EXPECT_EQ(std::getenv("pimbrel_two"), nullptr);
    EXPECT_EQ(platform::getEnv("pimbrel_two"), "one");
}

TEST(Environment, RefusesNamesTheStoreCannotHold) {
    EXPECT_FALSE(platform::setEnv("", "x"));
    EXPECT_FALSE(platform::setEnv("A=B", "x"));
    EXPECT_EQ(platform::getEnv(""), "");
}

TEST(Environment, EmptyValueReadsAsUnset) {
    ASSERT_TRUE(platform::setEnv("PIMBREL_EMPTY", ""));
    EXPECT_EQ(platform::getEnv("PIMBREL_EMPTY"), "");
}

}  // namespace
