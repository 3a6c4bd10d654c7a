// The command line of the program, and when the terminal gets colours.
#include <gtest/gtest.h>

#include "app/Options.h"

namespace {

// Runs whole argument lists through parseOptions and checks the TOptions that come back, then
// checks the two decisions colorWanted and progressWanted. The helper puts a program name in
// front, so the tests list only what a user would type after it. A wrong command line is reported
// as text in the error field, and an empty field means it was accepted. The two decisions get the
// terminal's circumstances as parameters, so the tests need no real terminal and leave the
// environment alone.
TOptions parse(std::vector<std::string> args) {
    args.insert(args.begin(), "pimbrel");
    return parseOptions(args);
}

TEST(Options, ArgumentsAndOptions) {
    // Options and scripts may be mixed in any order, and a value may follow "=" or be the next
    // argument. "out.log" is taken by --log and so must not show up among the scripts.
    TOptions o = parse({"--console", "job.pmb", "--color=always", "--log", "out.log"});
    EXPECT_TRUE(o.error.empty());
    EXPECT_TRUE(o.console);
    EXPECT_EQ(o.color, TColorChoice::Always);
    EXPECT_EQ(o.logFile, "out.log");
    EXPECT_EQ(o.args, (std::vector<std::string>{"job.pmb"}));

    // Neither a leading slash nor a lone dash makes an option; both are passed on as arguments.
    EXPECT_EQ(parse({"/?"}).args, (std::vector<std::string>{"/?"}));
    EXPECT_EQ(parse({"-"}).args, (std::vector<std::string>{"-"}));
    // The "--" itself is dropped, and what follows it is an argument even when it is spelled like
    // an option.
    EXPECT_EQ(parse({"--", "--console"}).args, (std::vector<std::string>{"--console"}));
    EXPECT_FALSE(parse({"--", "--console"}).console);
    // Only the first "=" separates the name from the value.
    EXPECT_EQ(parse({"--log=a=b"}).logFile, "a=b");
    EXPECT_EQ(parse({"--color", "never"}).color, TColorChoice::Never);
    EXPECT_EQ(parse({}).color, TColorChoice::Auto);
    EXPECT_EQ(parse({"--progress=always"}).progress, TProgressChoice::Always);
    EXPECT_EQ(parse({"--progress", "never"}).progress, TProgressChoice::Never);
    EXPECT_EQ(parse({"--progress=auto"}).progress, TProgressChoice::Auto);
    EXPECT_EQ(parse({}).progress, TProgressChoice::Auto);
    EXPECT_TRUE(parse({}).args.empty());
    // The desktop's option: the script runs in its own folder.
    EXPECT_TRUE(parse({"--script-folder", "job.pmb"}).scriptFolder);
    EXPECT_EQ(parse({"--script-folder", "job.pmb"}).args, (std::vector<std::string>{"job.pmb"}));
    EXPECT_FALSE(parse({"job.pmb"}).scriptFolder);
    EXPECT_FALSE(parse({"--", "--script-folder"}).scriptFolder);
    EXPECT_NE(std::string(usageText()).find("--script-folder"), std::string::npos);
    // Time stamps only when asked for.
    EXPECT_TRUE(parse({"job.pmb", "--timestamps"}).timeStamps);
    EXPECT_FALSE(parse({"job.pmb"}).timeStamps);
    EXPECT_FALSE(parse({"--", "--timestamps"}).timeStamps);
    EXPECT_NE(std::string(usageText()).find("--timestamps"), std::string::npos);
    // Bytes that are not text stay as they are.
    EXPECT_EQ(parse({"\xff.pmb"}).args, (std::vector<std::string>{"\xff.pmb"}));
}

TEST(Options, WrongCommandLines) {
    // Covers unknown names, values outside the allowed set, values missing or empty, and values
    // given to options that take none. "--timestamp" shows that a shortened name is not completed
    // to "--timestamps".
    for (const auto& args : std::vector<std::vector<std::string>>{{"--colour"},
                                                                  {"-x"},
                                                                  {"--color=red"},
                                                                  {"--color"},
                                                                  {"--progress=yes"},
                                                                  {"--progress"},
                                                                  {"--log"},
                                                                  {"--log="},
                                                                  {"--script-folder=yes"},
                                                                  {"--timestamps=yes"},
                                                                  {"--timestamp"}}) {
        EXPECT_FALSE(parse(args).error.empty()) << args[0];
    }
}

TEST(Options, CheckTakesScriptsAndNoOptionOfARun) {
    // After "--" a script's name may begin with dashes, and it joins the scripts given before.
    const TOptions o = parse({"--check", "a.pmb", "--", "--b.pmb"});
    EXPECT_TRUE(o.error.empty());
    EXPECT_TRUE(o.check);
    EXPECT_EQ(o.args, (std::vector<std::string>{"a.pmb", "--b.pmb"}));
    EXPECT_FALSE(parse({"a.pmb"}).check);
    // The exact messages matter here: they name the option without its value, so "--log=x" is
    // reported as "--log", and it makes no difference whether the option stands before or after
    // --check. An unknown option is reported as unknown, not as one that --check does not take.
    const struct {
        std::vector<std::string> args;
        const char* error;
    } wrong[] = {
        {{"--check"}, "--check needs a script"},
        {{"--check", "--"}, "--check needs a script"},
        {{"--check", "--console", "a.pmb"}, "--check does not take --console"},
        {{"--log=x", "--check", "a.pmb"}, "--check does not take --log"},
        {{"--check", "--color=never", "a.pmb"}, "--check does not take --color"},
        {{"--check", "--script-folder", "a.pmb"}, "--check does not take --script-folder"},
        {{"--check", "--progress=never", "a.pmb"}, "--check does not take --progress"},
        {{"--check", "--timestamps", "a.pmb"}, "--check does not take --timestamps"},
        {{"--check", "--frobnicate", "a.pmb"}, "unknown option --frobnicate"},
    };
    for (const auto& w : wrong) EXPECT_EQ(parse(w.args).error, w.error) << w.args[1];
    // Help and the version answer as they do alone.
    EXPECT_TRUE(parse({"--check", "--help"}).error.empty());
    EXPECT_NE(std::string(usageText()).find("--check"), std::string::npos);
}

TEST(TerminalColors, WhenColoursAreWanted) {
    // An explicit choice wins over the other parameters: here all of them speak against colour,
    // and in the next line all speak for it.
    EXPECT_TRUE(colorWanted(TColorChoice::Always, false, "1", "dumb"));
    EXPECT_FALSE(colorWanted(TColorChoice::Never, true, "", "xterm"));
    // The one Auto case that gives colour; each of the three after it changes a single parameter,
    // and that alone turns colour off. An empty NO_COLOR counts as not set.
    EXPECT_TRUE(colorWanted(TColorChoice::Auto, true, "", "xterm"));
    EXPECT_FALSE(colorWanted(TColorChoice::Auto, false, "", "xterm"));
    EXPECT_FALSE(colorWanted(TColorChoice::Auto, true, "1", "xterm"));  // NO_COLOR
    EXPECT_FALSE(colorWanted(TColorChoice::Auto, true, "", "dumb"));
}

// The same pattern as for colours, but NO_COLOR is not among the parameters, so it has no say in
// the progress line.
TEST(TerminalProgress, WhenTheProgressLineIsWanted) {
    EXPECT_TRUE(progressWanted(TProgressChoice::Always, false, "dumb"));
    EXPECT_FALSE(progressWanted(TProgressChoice::Never, true, "xterm"));
    EXPECT_TRUE(progressWanted(TProgressChoice::Auto, true, "xterm"));
    EXPECT_FALSE(progressWanted(TProgressChoice::Auto, false, "xterm"));
    EXPECT_FALSE(progressWanted(TProgressChoice::Auto, true, "dumb"));
}

}  // namespace
