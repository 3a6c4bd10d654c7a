// The script checker: a table of scripts and the problem lines each gives,
// the distance behind its suggestions, and the field counts it shares with
// the commands.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <fstream>
#include <string>
#include <vector>

#include "RunFixture.h"
#include "runner/Commands.h"
#include "runner/check/ScriptCheck.h"

namespace {

// Each test gets a temporary folder of its own with real files, and the checker looks at it
// through the same file layer type that the silent run below uses, here over the POSIX disk. The
// members initialise one another from top to bottom: `folder` reads `dir`, `bin` reads `folder`
// and `files` is built on `disk`, so their order must stay.
class ScriptCheck : public ::testing::Test {
protected:
    // Removes the folder and what the test wrote into it when the fixture is destroyed.
    QTemporaryDir dir;
    platform::TPosixFileSystem disk;
    platform::TFileLayer files{disk};
    std::string folder = dir.path().toStdString();
    // Doubles as the whole PATH handed to checkScript, so what the machine has installed can not
    // change a result.
    std::string bin = folder + "/bin";

    void SetUp() override {
        // A failed ASSERT in SetUp keeps the test body from running, so no script is checked
        // against a folder that does not exist.
        ASSERT_TRUE(dir.isValid());
        ::mkdir(bin.c_str(), 0755);
        // A file made by ofstream has no execute bit; the chmod after it is what makes this one
        // count as a program.
        write(bin + "/tool", "#!/bin/sh\n");
        ::chmod((bin + "/tool").c_str(), 0755);
        // Stays without an execute bit on purpose: RUN accepts it as a document, while RUNDOS with
        // the same path must give a warning.
        write(folder + "/doc.txt", "a document\n");
    }
    static void write(const std::string& path, const std::string& bytes) {
        // The unnamed stream closes at the end of the statement, so the bytes are in the file
        // before the next call changes its mode or reads it.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // The problem lines of `script`, with @DIR@ standing for the folder
    // that holds doc.txt and bin/, the only folder of PATH.
    std::vector<std::string> problems(std::string script) {
        // Searches from the start again after each replacement, which ends because the folder's
        // path holds no @DIR@ itself. The 5 is the length of that mark.
        for (std::size_t at; (at = script.find("@DIR@")) != std::string::npos;)
            script.replace(at, 5, folder);
        // One name for each call: opening it for writing empties it first, so nothing of an
        // earlier script in the table is left.
        const std::string path = folder + "/s.pmb";
        write(path, script);
        const TCheck check = checkScript(path, {files, bin});
        // EXPECT, since an ASSERT can not return from a function that has a result. A script that
        // could not be read shows its error here and then gives an empty list.
        EXPECT_TRUE(check.read) << check.error;
        std::vector<std::string> lines;
        // The short name is passed instead of `path`, so the wanted lines need not know the
        // temporary folder.
        for (const TProblem& p : check.problems) lines.push_back(problemLine("s.pmb", p));
        return lines;
    }
};

using Lines = std::vector<std::string>;

TEST_F(ScriptCheck, FindsEachKindOfProblemOnItsLine) {
    const struct {
        const char* what;
        // @DIR@ is replaced in this text only; a wanted line that names the folder has to be put
        // together from dir.path().
        std::string script;
        // In the order of the script's lines, and within a line in the order of its fields: the IF
        // with two missing labels gives NOWHERE before ELSE.
        Lines problems;
    } cases[] = {
        {"every command, as meant",
         "* a comment\r\n"
         "\r\n"
         "SAY;hi;\r\nsay;any letter case;\r\nSAY;;\r\n"
         "COPY;a;b;*.*;\r\nCOPYNEW;a;b;*.*;\r\nCREATE;f;\r\nWRITE;f;text;\r\nDEL;f;\r\n"
         "MAKEDIR;d;\r\nGOTODIR;d;\r\nDELDIR;d;\r\n"
         "RUN;tool;\r\nRUN;@DIR@/doc.txt;\r\nRUN;https://example.org/;\r\nRUN;%PROG%;\r\n"
         "RUNDOS;tool;-x;\r\nRUNDOS;TOOL -x;\r\nRUNDOS;%PROG%;\r\nRUNDOS;\"my tool\";\r\n"
         "GOTO;end;\r\nGOTO;%L%;\r\nGOTO;;\r\nLABEL;End;\r\n"
         "IF;X;Y;END;;\r\nIF;X;Y;;;\r\nIF;X;Y;END;\r\nASK;q;end;\r\nASK;q;%L%;\r\n"
         "INPUT;t;V;\r\nSET;V;1;\r\nHELP;\r\nPAUSE;\r\n"
         "REPEAT;5;\r\nREPEAT;1 minute;\r\nREPEAT;%M%;\r\n"
         "ICON;red;\r\nICON;Normal;\r\nICON;%C%;\r\nSHOW;\r\nQUIT;\r\n",
         {}},
        {"unknown command words",
         "COPPY;a;b;c;\r\nLABLE;x;\r\nFOO;1;\r\n SAY;x;\r\n;x;\r\nRUNDSO;tool;\r\nMKDIR;d;\r\n",
         {"s.pmb:1: unknown command \"COPPY\"; did you mean COPY?",
          "s.pmb:2: unknown command \"LABLE\"; did you mean LABEL?",
          "s.pmb:3: unknown command \"FOO\"",
          "s.pmb:4: unknown command \" SAY\"; did you mean SAY?", "s.pmb:5: unknown command \"\"",
          "s.pmb:6: unknown command \"RUNDSO\"; did you mean RUNDOS?",
          "s.pmb:7: unknown command \"MKDIR\"; did you mean MAKEDIR?"}},
        {"lines without \";\"",
         "SAY Hello\r\n   \r\n",
         {"s.pmb:1: no \";\" on the line: it is neither a command nor a comment",
          "s.pmb:2: no \";\" on the line: it is neither a command nor a comment"}},
        {"a field without its closing \";\"",
         "SAY;Hello\r\nCOPY;a;b;*.txt\r\nWRITE;f\r\nSAY;a; \r\nRUN;tool; \r\n",
         {"s.pmb:1: no \";\" closes String of SAY;String;: the command reads it as empty, "
          "not \"Hello\"",
          "s.pmb:2: no \";\" closes Mask of COPY;From;To;Mask;: the command reads it as empty, "
          "not \"*.txt\"",
          "s.pmb:3: no \";\" closes PathName of WRITE;PathName;String;: the command reads it as "
          "empty, not \"f\""}},
        {"jumps to labels no LABEL defines",
         "GOTO;nowhere;\r\nIF;X;Y;NOWHERE;ELSE;\r\nASK;q;away;\r\nLABEL;end ;\r\nGOTO;END;\r\n"
         "GOTO;loop;\r\nLABEL;Loop;\r\nGOTO;END\r\nLABEL;;\r\n",
         {"s.pmb:1: GOTO to \"NOWHERE\", which no LABEL defines: the run halts there",
          "s.pmb:2: IF to \"NOWHERE\", which no LABEL defines: the run halts there",
          "s.pmb:2: IF to \"ELSE\", which no LABEL defines: the run halts there",
          "s.pmb:3: ASK to \"AWAY\", which no LABEL defines: the run halts there",
          // The jump compares the name as written: a blank belongs to it.
          "s.pmb:5: GOTO to \"END\", which no LABEL defines: the run halts there",
          "s.pmb:8: no \";\" closes Label of GOTO;Label;: the command reads it as empty, not "
          "\"END\""}},
        {"a label behind a Ctrl-Z is never read",
         "GOTO;end;\r\n\x1aLABEL;end;\r\nFOO;\r\n",
         {"s.pmb:1: GOTO to \"END\", which no LABEL defines: the run halts there"}},
        {"two LABELs of one name",
         "LABEL;again;\r\nSAY;x;\r\nLABEL;AGAIN;\r\nLABEL;again;\r\n",
         {"s.pmb:3: label \"AGAIN\" again: jumps go to the first one, line 1",
          "s.pmb:4: label \"AGAIN\" again: jumps go to the first one, line 1"}},
        {"REPEAT minutes that give no interval",
         "REPEAT;0;\r\nREPEAT;abc;\r\nREPEAT;;\r\nREPEAT;134217728;\r\nREPEAT;10 MIN;\r\n",
         {"s.pmb:1: REPEAT minutes \"0\" give an interval of 0: the script is never run again",
          "s.pmb:2: REPEAT minutes \"ABC\" give an interval of 0: the script is never run again",
          "s.pmb:3: REPEAT minutes \"\" give an interval of 0: the script is never run again",
          // 2^27 minutes are 2^32 times 60 000 / 2^5 ms: 0 in 32 bits.
          "s.pmb:4: REPEAT minutes \"134217728\" give an interval of 0: the script is never "
          "run again"}},
        {"ICON colours that are not one of the eleven",
         "ICON;violet;\r\nICON;reed;\r\nICON;;\r\nICON;b/w;\r\n",
         {"s.pmb:1: ICON colour \"VIOLET\" is not one of the eleven (YELLOW, BLUE, BW, CYAN, "
          "DARK, GRAY, GREEN, LIGHT, RED, PINK or NORMAL); did you mean PINK? (the menu's "
          "\"Violet\")",
          "s.pmb:2: ICON colour \"REED\" is not one of the eleven (YELLOW, BLUE, BW, CYAN, "
          "DARK, GRAY, GREEN, LIGHT, RED, PINK or NORMAL); did you mean RED?",
          "s.pmb:3: ICON colour \"\" is not one of the eleven (YELLOW, BLUE, BW, CYAN, "
          "DARK, GRAY, GREEN, LIGHT, RED, PINK or NORMAL)",
          "s.pmb:4: ICON colour \"B/W\" is not one of the eleven (YELLOW, BLUE, BW, CYAN, "
          "DARK, GRAY, GREEN, LIGHT, RED, PINK or NORMAL); did you mean BW? (the menu's "
          "\"B/W\")"}},
        {"programs found neither as a path nor in PATH",
         "RUN;nosuch;\r\nRUNDOS;nosuch -x;\r\nRUN;@DIR@/none.txt;\r\nRUNDOS;C:\\TOOLS\\X.EXE;\r\n"
         "RUNDOS;@DIR@/doc.txt;\r\n",
         {"s.pmb:1: warning: RUN program \"nosuch\" is found neither as a path nor in PATH",
          "s.pmb:2: warning: RUNDOS program \"nosuch\" is found neither as a path nor in PATH",
          "s.pmb:3: warning: RUN program \"" + dir.path().toStdString() +
              "/none.txt\" is found neither as a path nor in PATH",
          "s.pmb:4: warning: RUNDOS program \"C:\\TOOLS\\X.EXE\" is found neither as a path "
          "nor in PATH",
          // A document opens with RUN, but RUNDOS runs only a program.
          "s.pmb:5: warning: RUNDOS program \"" + dir.path().toStdString() +
              "/doc.txt\" is found neither as a path nor in PATH"}},
        {"CR ends, then an LF alone, which joins two lines",
         "SAY;a;\r\nSAY;b;\nFOO;\r\nBAR;\r\n",
         {"s.pmb:2: line ends mix CR and LF alone: lines end at CR, as the first one does, and "
          "this LF is read as part of the line",
          "s.pmb:3: unknown command \"BAR\""}},
        {"LF ends, then a CR alone",
         "SAY;a;\nSAY;b;\rFOO;\n",
         {"s.pmb:2: line ends mix LF and CR alone: lines end at LF, as the first one does, and "
          "this CR is read as part of the line"}},
        {"LF ends with CR LF among them: the CR belongs to the end",
         "SAY;a;\nSAY;b;\r\nFOO;\n",
         {"s.pmb:3: unknown command \"FOO\""}},
    };
    for (const auto& c : cases) EXPECT_EQ(problems(c.script), c.problems) << c.what;
}

TEST_F(ScriptCheck, OnlyAProblemThatIsNoWarningFailsAndAnUnreadableScriptFails) {
    write(folder + "/warned.pmb", "RUN;nosuch;\r\n");
    const TCheck warned = checkScript(folder + "/warned.pmb", {files, bin});
    EXPECT_TRUE(warned.read);
    // Shows that the warning was found, so that failed() being false below is not just the answer
    // for an empty list.
    EXPECT_EQ(warned.problems.size(), 1u);
    EXPECT_FALSE(warned.failed());

    write(folder + "/bad.pmb", "FOO;\r\nRUN;nosuch;\r\n");
    EXPECT_TRUE(checkScript(folder + "/bad.pmb", {files, bin}).failed());

    // Nothing was written under this name. A script that can not be read counts as failed although
    // it has no problem to list.
    const TCheck missing = checkScript(folder + "/none.pmb", {files, bin});
    EXPECT_FALSE(missing.read);
    EXPECT_EQ(missing.error, "No such file or directory");
    EXPECT_TRUE(missing.failed());
    // A folder exists and can even be opened for reading on POSIX, so finding the path is not
    // enough to count as read.
    EXPECT_FALSE(checkScript(folder, {files, bin}).read);  // a folder
}

// The name differs from the file's in letter case only. The single problem, from FOO, proves that
// the file's content was read and not merely its name matched.
TEST_F(ScriptCheck, FindsTheScriptInAnyLetterCaseAsARunDoes) {
    write(folder + "/Mixed.pmb", "FOO;\r\n");
    const TCheck check = checkScript(folder + "/MIXED.PMB", {files, bin});
    EXPECT_TRUE(check.read);
    EXPECT_EQ(check.problems.size(), 1u);
}

// An insertion, a removal, a replacement and a swap of two neighbours cost 1 each: LABLE becomes
// LABEL by one swap, MKDIR becomes MAKEDIR by inserting A and E. With an empty side the distance
// is the other's length, tried both ways round.
TEST(EditDistance, CountsEditsAndSwapsOfNeighbours) {
    const struct {
        const char *a, *b;
        std::size_t distance;
    } cases[] = {
        {"COPY", "COPY", 0},
        {"COPPY", "COPY", 1},
        {"LABLE", "LABEL", 1},
        {"", "IF", 2},
        {"IF", "", 2},
        {"MKDIR", "MAKEDIR", 2},
        {"CA", "ABC", 3},  // each character is
                           // edited once at most
        {"GOTO", "GOTODIR", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(editDistance(c.a, c.b), c.distance) << c.a << " " << c.b;
}

// The order of the names matters on a tie: SAT is one edit from both SAY and SET, and SAY stands
// first. An exact match gives an empty result, as does a name too far from the others.
TEST(NearestName, SuggestsOnlyANameNearEnoughToHaveBeenMeant) {
    const std::string_view names[] = {"IF", "SAY", "SET", "COPY", "COPYNEW"};
    EXPECT_EQ(nearestName("COPPY", names), "COPY");
    EXPECT_EQ(nearestName("IFF", names), "IF");
    EXPECT_EQ(nearestName("X", names), "");       // two edits from IF, more than half
    EXPECT_EQ(nearestName("FOO", names), "");     // two of three letters
    EXPECT_EQ(nearestName("SAT", names), "SAY");  // the first of two as near
    EXPECT_EQ(nearestName("SAY", names), "");     // a name is no typo of itself
}

// A run that does nothing: each command's handler can be called for the
// fields it cuts and no more.
class TSilentRun : public TRunContext {
public:
    // The base is constructed before `env_`, so its constructor is handed an object that does not
    // exist yet and must not read from it.
    TSilentRun() : TRunContext(env_) {}
    const TRunnerServices& services() const override { return services_; }
    const platform::TCommandLine& commandLine() const override { return commandLine_; }
    TRunState& state() override { return state_; }
    void log(std::string_view) override {}
    void offerClick(TClickOffer) override {}
    // Returns like the other empty overrides, so a handler that halts the run carries on to its
    // own end and the test can still look at the line.
    void haltRun() override {}
    void haltOnIoError(int) override {}
    void closeWith(int) override {}
    void scheduleRepeat(std::uint32_t) override {}
    void setIcon(int) override {}
    // No program is started, whatever text the handler passes.
    void startConsoleBlock(const std::string&) override {}
    void holdRunNow(bool) override {}
    void letEventsIn() override {}
    void showProgress(const TWorkProgress&) override {}

private:
    platform::TScriptedDialogs dialogs_;  // every question answered No
    platform::TMemoryEnvironment env_;
    platform::TFixedClock clock_{{2025, 1, 9, 4}};
    // Keeps handlers such as those of DEL and MAKEDIR away from the real disk that the fixture
    // above uses.
    FakeFileSystem disk_;
    platform::TFileLayer files_{disk_};
    // Built from the four members before it and `files_` from `disk_`, so these declarations can
    // not be reordered freely.
    TRunnerServices services_{dialogs_, env_, clock_, files_};
    platform::TCommandLine commandLine_{"/opt/pimbrel/pimbrel", {}};
    TRunState state_;
};

// Ties the table's field counts to what the handlers really cut; a handler that starts to read one
// more field must have its row changed too.
TEST(CommandTable, EachHandlerCutsTheFieldsItsRowCounts) {
    for (const TCommand& c : commandTable()) {
        // A new run for each row, so that a wait or a variable left by one command can not affect
        // the next.
        TSilentRun run;
        // The counted fields ("X", the last one empty, so that IF neither
        // jumps nor asks), then one more that must be left.
        TScriptLine line{c.name, {}};
        // For 3 fields this gives "X;X;;" and for 1 just ";"; a row with 0 fields adds nothing.
        for (int i = 0; i < c.fields; ++i) line.rest += i + 1 < c.fields ? "X;" : ";";
        line.rest += "LEFT;";
        // Called directly, with no pump or command lookup between; the handler shortens
        // `line.rest` in place as it cuts.
        c.run(run, line);
        // With 3 fields the handler gets "X;X;;LEFT;". One that cuts only two leaves ";LEFT;", and
        // one that cuts four leaves nothing.
        EXPECT_EQ(line.rest, "LEFT;")
            << c.name << " reads another number of fields than " << c.fields;
    }
}

}  // namespace
