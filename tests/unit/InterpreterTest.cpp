// Operation on a run: line syntax, the command table, SAY, HELP, SHOW,
// QUIT and SET.
#include <QSignalSpy>

#include "RunFixture.h"
#include "platform/Clock.h"
#include "platform/Environment.h"

namespace {

using Lines = std::vector<std::string>;

class Interpreter : public RunFixture {
protected:
    // The run is made but not started, as the tests feed it lines directly. The folder in this
    // path is what _HOMEDIR yields below.
    void SetUp() override { makeRun({"/jobs/daily.pmb"}); }
};

TEST_F(Interpreter, LineSyntax) {
    // The command name runs to the first semicolon and is upper-cased but not trimmed, so a blank
    // on either side makes it unknown. A field counts only once its own semicolon closes it:
    // "SAY;Hello" logs an empty line. A star marks a comment only in the first column.
    struct {
        std::string line;
        Lines want;
    } cases[] = {
        {"say;Hello;", {"Hello"}},
        {"SaY;Hello;", {"Hello"}},
        {" SAY;Hello;", {"ERROR: Unknown command  SAY(Hello;)"}},
        {"SAY ;Hello;", {"ERROR: Unknown command SAY (Hello;)"}},
        {"SAY Hello", {"ERROR: Unknown command (SAY Hello)"}},
        {"SAY;Hello", {""}},
        {"SAY;a;b;", {"a"}},
        {"SAY;\ttabs and  blanks ;", {"\ttabs and  blanks "}},
        {"FOO;1;2;", {"ERROR: Unknown command FOO(1;2;)"}},
        {"foo;x", {"ERROR: Unknown command FOO(x)"}},
        {";", {"ERROR: Unknown command ()"}},
        {"*SAY;comment;", {}},
        {" *SAY;x;", {"ERROR: Unknown command  *SAY(x;)"}},
        {"   ", {"ERROR: Unknown command (   )"}},
        {"", {}},
        {"SAY;%%;", {""}},
    };
    for (auto& c : cases) {
        EXPECT_EQ(run(c.line), c.want) << '"' << c.line << '"';
        // All cases share one run, so an unknown command must leave it ready for the next line.
        EXPECT_TRUE(scriptRun->state().Ready) << c.line;
    }
}

TEST_F(Interpreter, HelpListsTheCommandsWithTheDashInColumn31) {
    Lines got = run("HELP;");
    ASSERT_EQ(got.size(), 23u);
    EXPECT_EQ(got[0], " 1 COPY;From;To;Mask;         - copy files");
    EXPECT_EQ(got[13], "14 IF;Var.;Compare;True;False;- condition");
    EXPECT_EQ(got[22], "23 QUIT;                      - break job");
    for (const std::string& l : got) {
        // Index 30 is column 31. The IF entry just fits: 3 characters of number and blank plus 27
        // of syntax leave no padding.
        EXPECT_EQ(l.substr(30, 2), "- ") << l;
        EXPECT_EQ(l.find("Quick help"), std::string::npos);
    }
}

TEST_F(Interpreter, ShowEndsTheJobAndOffersClose) {
    QSignalSpy offered(scriptRun.get(), &TScriptRun::offerChanged);
    EXPECT_EQ(run("SHOW;"), (Lines{"Job canceled"}));
    EXPECT_FALSE(scriptRun->state().Ready);
    EXPECT_TRUE(scriptRun->state().Finished);
    EXPECT_EQ(scriptRun->offer(), TClickOffer::Close);
    EXPECT_EQ(offered.count(), 1);
    // This spy is created after SHOW has run, so the one signal it counts comes from the click,
    // which ends the run with code 0.
    QSignalSpy closed(scriptRun.get(), &TScriptRun::ended);
    scriptRun->clickAction();
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(closed.at(0).at(0).toInt(), 0);
}

TEST_F(Interpreter, QuitEndsTheProgram) {
    // QUIT emits ended while the command itself runs, with no click needed, so the spy has to be
    // in place first.
    QSignalSpy closed(scriptRun.get(), &TScriptRun::ended);
    EXPECT_EQ(run("quit;"), (Lines{"Normal termination..."}));
    EXPECT_FALSE(scriptRun->state().Ready);
    EXPECT_TRUE(scriptRun->state().Finished);
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(closed.at(0).at(0).toInt(), 0);
}

TEST_F(Interpreter, SetStoresUpperCasedUnexpandedContent) {
    EXPECT_EQ(run("SET;greeting;Hello;"), (Lines{"Set GREETING=HELLO"}));
    EXPECT_EQ(env.get("greeting"), "HELLO");
    // Setting this through env keeps its lower case, which SET would have changed. X then holds
    // the text %PIMBREL_IT_PATH%, and SAY expands twice: %x% to that text, then that to
    // /bin:/usr/bin.
    env.set("PIMBREL_IT_PATH", "/bin:/usr/bin");
    EXPECT_EQ(run("SET;X;%PIMBREL_IT_PATH%;"), (Lines{"Set X=%PIMBREL_IT_PATH%"}));
    EXPECT_EQ(run("SAY;%x%;"), (Lines{"/bin:/usr/bin"}));
    // The store refuses the name; the line is still logged.
    EXPECT_EQ(run("SET;;value;"), (Lines{"Set =VALUE"}));
    EXPECT_EQ(run("SET;A=B;value;"), (Lines{"Set A=B=VALUE"}));
    EXPECT_TRUE(scriptRun->state().Ready);
}

TEST_F(Interpreter, SetBuiltInValues) {
    // The last field is the weekday, 4 for Thursday. Built-in names match in either case and their
    // results keep their lower case, while an unknown one such as _WEEK is stored as plain
    // content.
    clock.set({2025, 1, 9, 4});
    struct {
        const char* content;
        const char* want;
    } cases[] = {
        {"_DOW", "thursday"}, {"_dow", "thursday"}, {"_D", "9"},
        {"_DD", "09"},        {"_M", "1"},          {"_MM", "01"},
        {"_Y", "25"},         {"_YY", "2025"},      {"_HOMEDIR", "/jobs/"},
        {"_WEEK", "_WEEK"},
    };
    for (auto& c : cases) {
        run(std::string("SET;PIMBREL_BUILTIN;") + c.content + ";");
        EXPECT_EQ(env.get("PIMBREL_BUILTIN"), c.want) << c.content;
    }
    // %_DOW% is an ordinary variable, not the built-in value.
    EXPECT_EQ(run("SAY;[%_DOW%];"), (Lines{"[]"}));
}

TEST_F(Interpreter, HomedirFallsBackToTheProgramsFolder) {
    struct {
        std::vector<std::string> args;
        const char* want;
    } cases[] = {
        {{"daily.pmb"}, "/opt/pimbrel/"},
        {{}, "/opt/pimbrel/"},
        {{"C:\\JOBS\\DAILY.PMB"}, "C:\\JOBS\\"},
        {{"jobs/sub\\x.pmb"}, "jobs/sub\\"},
    };
    // Each case needs a new run because the script path is handed over when the run is made. The
    // folder is cut after the last slash or backslash, whichever comes later, so "jobs/sub\x.pmb"
    // gives "jobs/sub\"; with neither, or with no argument, the program's folder is used.
    for (auto& c : cases) {
        makeRun(c.args);
        run("SET;PIMBREL_HOME;_HOMEDIR;");
        EXPECT_EQ(env.get("PIMBREL_HOME"), c.want);
    }
}

}  // namespace
