// CREATE, WRITE, DEL, MAKEDIR, DELDIR and GOTODIR on the fake file system:
// what each logs, what it changes, and the failures that halt the run.
#include <QSignalSpy>
#include <cerrno>

#include "RunFixture.h"

namespace {

using Lines = std::vector<std::string>;
using Op = FakeFileSystem::Op;

// Runs one command line at a time from the current folder /w and compares the log with what the
// fake file system made, removed or kept. Failures come in two kinds: most commands log an ERROR
// line and leave the run ready, while CREATE, and a WRITE that fails after opening, show a box and
// halt it. A halted run takes no part in further cases, so those tables build a new one each time.
// Other tables go through one run and one set of folders, so the order of their lines counts.
class FileCommands : public RunFixture {
protected:
    void SetUp() override {
        int error = 0;
        ASSERT_TRUE(files.addFolder("/w"));
        ASSERT_TRUE(files.setCurrentFolder("/w", error));
        makeRun({"/jobs/daily.pmb"});
    }
};

TEST_F(FileCommands, FieldsAreUpperCasedBeforeExpansionButWritesKeepTheirCase) {
    env.set("WHO", "Mixed Case");
    // CREATE turns its field into %WHO%.LOG and then expands it, so the value keeps its small
    // letters and the name becomes "Mixed Case.LOG".
    ASSERT_TRUE(files.addFile("/w/Mixed Case.LOG", ""));
    EXPECT_EQ(run("create;%who%.log;"), (Lines{"Create Mixed Case.LOG"}));
    // WRITE leaves the name in small letters, as its log line shows, and still reaches the
    // existing file because names match without regard to case. The comma belongs to the text,
    // which ends at the semicolon.
    EXPECT_EQ(run("WRITE;mixed case.log;hi %WHO%, bye;"),
              (Lines{"Write to mixed case.log: \"hi Mixed Case, bye\""}));
    EXPECT_EQ(files.contents("/w/Mixed Case.LOG"), "hi Mixed Case, bye\r\n");
    EXPECT_TRUE(scriptRun->state().Ready);
}

TEST_F(FileCommands, UntestedFailuresShowTheirBoxAndHaltAtTheLine) {
    struct {
        const char* line;
        Op op;  // the call made to fail, or none with error 0
        // With 0 the folder itself brings the failure about: an empty name, the read-only LOCKED
        // or the folder SUB.
        int error;
        // Different errors can share a text: ENOSPC and EFBIG both read "Disk full.". EIO is shown
        // by its number, 5, with the system's words for it.
        const char* box;
        const char* lastLine;
    } cases[] = {
        {"CREATE;new.txt;", Op::createFile, ENOSPC, "Pimbrel: Disk full.", "Create NEW.TXT"},
        {"CREATE;", Op::createFile, 0, "Pimbrel: File not found.", "Create "},
        {"CREATE;locked;", Op::createFile, 0, "Pimbrel: File access denied.", "Create LOCKED"},
        {"CREATE;sub;", Op::createFile, 0, "Pimbrel: File access denied.", "Create SUB"},
        {"CREATE;x;", Op::createFile, EMFILE, "Pimbrel: Too many open files.", "Create X"},
        {"WRITE;log;text;", Op::append, EIO, "Pimbrel: I/O error 5 (Input/output error).",
         "Write to log: \"text\""},
        {"WRITE;log;text;", Op::append, EFBIG, "Pimbrel: Disk full.", "Write to log: \"text\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        files.clearFailures();
        // Laid out again for each case, so that the checks of the old contents at the end start
        // from a known state.
        ASSERT_TRUE(files.addFile("/w/log", "old\r\n"));
        ASSERT_TRUE(files.addFile("/w/LOCKED", "kept"));
        ASSERT_TRUE(files.setReadOnly("/w/LOCKED", true));
        ASSERT_TRUE(files.addFolder("/w/SUB"));
        // Planted after the set-up, so that it is the command's own call that fails.
        if (c.error) files.failNext(c.op, c.error);
        // The case before has halted its run. The spy must follow, since it watches the new
        // object.
        makeRun({"/jobs/daily.pmb"});
        QSignalSpy halted(scriptRun.get(), &TScriptRun::halted);
        // The boxes shown add up over the cases, so one more than this number is expected.
        const std::size_t boxes = dialogs.errorsShown().size();

        Lines got = run(c.line);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), c.lastLine) << "no line after the command's own";
        ASSERT_EQ(dialogs.errorsShown().size(), boxes + 1);
        EXPECT_EQ(dialogs.errorsShown().back(), c.box);
        EXPECT_FALSE(scriptRun->state().Ready);
        EXPECT_EQ(halted.count(), 1);
        EXPECT_EQ(scriptRun->activity(), TScriptRun::TActivity::Halted);
        EXPECT_EQ(files.contents("/w/log"), "old\r\n") << "a failed write adds nothing";
        EXPECT_EQ(files.contents("/w/LOCKED"), "kept");
    }
}

TEST_F(FileCommands, WriteThatCannotOpenLogsAndGoesOn) {
    ASSERT_TRUE(files.addFolder("/w/dir"));
    ASSERT_TRUE(files.addSystemEntry("/w/fifo"));
    for (const char* line : {"WRITE;missing;x;", "WRITE;;x;", "WRITE;dir;x;", "WRITE;fifo;x;"}) {
        // Cuts out the text between the first two semicolons; "WRITE;" is six characters long. In
        // "WRITE;missing;x;" the next semicolon is at 13, giving seven characters, and in
        // "WRITE;;x;" it is at 6, giving an empty name.
        std::string name = std::string(line).substr(6, std::string(line).find(';', 6) - 6);
        EXPECT_EQ(run(line), (Lines{"ERROR: Can not write to " + name})) << line;
        EXPECT_TRUE(scriptRun->state().Ready);
    }
    // WRITE adds to files that exist; a missing one is reported and not created.
    EXPECT_TRUE(files.made().empty());
    EXPECT_TRUE(dialogs.errorsShown().empty());
}

TEST_F(FileCommands, DelOfOneNameTakesTheResolversPickAlone) {
    struct {
        // Names that differ in case alone can stand side by side here. With NOTES.TXT absent, DEL
        // picks Notes.txt, because "N" (78) comes before "n" (110) in byte order.
        Lines present;
        const char* line;
        // Written as if the folder were /w; the loop puts the case's own folder in its place.
        Lines removed;
        // The "Delete" line shows the field in capitals, whichever file is picked. An error about
        // a folder that was found shows its stored name instead: SUB is asked for and "sub"
        // reported.
        Lines log;
    } cases[] = {
        // The exact (upper-cased) name first, then the first in byte order.
        {{"notes.txt", "Notes.txt", "NOTES.TXT"},
         "DEL;notes.txt;",
         {"/w/NOTES.TXT"},
         {"Delete NOTES.TXT"}},
        {{"notes.txt", "Notes.txt"}, "DEL;notes.txt;", {"/w/Notes.txt"}, {"Delete NOTES.TXT"}},
        // A mask takes every name it matches, twins and all.
        {{"notes.txt", "Notes.txt"},
         "DEL;*.txt;",
         {"/w/Notes.txt", "/w/notes.txt"},
         {"Delete *.TXT"}},
        // Nothing there: the folder part alone fails.
        {{"notes.txt"},
         "DEL;sub\\gone.txt;",
         {},
         {"Delete SUB\\GONE.TXT", "ERROR: Error deleting SUB\\"}},
        {{"notes.txt"}, "DEL;sub/;", {}, {"Delete SUB/", "ERROR: Error deleting SUB/"}},
        {{"notes.txt"}, "DEL;", {}, {"Delete ", "ERROR: Error deleting "}},
        // A name of a folder is not deleted.
        {{"sub/inner"}, "DEL;SUB;", {}, {"Delete SUB", "ERROR: Error deleting sub"}},
        {{"sub/inner"}, "DEL;SUB\\..;", {}, {"Delete SUB\\..", "ERROR: Error deleting SUB\\.."}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // A folder of its own per case, made current.
        const std::string folder = "/case" + std::to_string(++n);
        for (const std::string& name : c.present)
            ASSERT_TRUE(files.addFile(folder + "/" + name, ""));
        int error = 0;
        ASSERT_TRUE(files.setCurrentFolder(folder, error));
        const std::size_t before = files.removed().size();

        EXPECT_EQ(run(c.line), c.log);
        Lines removed(files.removed().begin() + long(before), files.removed().end());
        Lines expected;
        // Dropping the two characters "/w" turns "/w/Notes.txt" into "/case2/Notes.txt" for the
        // second case.
        for (const std::string& r : c.removed) expected.push_back(folder + r.substr(2));
        EXPECT_EQ(removed, expected);
    }
}

// A name a search delivers is a name: a "\" in it, planted by anyone who
// may write into the folder, never leads the deletion out of that folder.
TEST_F(FileCommands, DelOfAMaskDeletesTheNamesItFindsNotPathsSpelledInThem) {
    // As a path from /w/pub this would lead to /w/private/thesis.txt, and the next one, two
    // folders up and down through w, to /w/private/notes.txt. Both of those exist, so a deletion
    // gone astray would be seen.
    ASSERT_TRUE(files.addFile("/w/pub/..\\private\\thesis.txt", ""));
    ASSERT_TRUE(files.addFile("/w/pub/..\\..\\w\\private\\notes.txt", ""));
    ASSERT_TRUE(files.addFile("/w/pub/old.txt", "old"));
    ASSERT_TRUE(files.addFile("/w/private/thesis.txt", "mine"));
    ASSERT_TRUE(files.addFile("/w/private/notes.txt", "mine too"));

    EXPECT_EQ(run("DEL;pub\\*.*;"), (Lines{"Delete PUB\\*.*", "ERROR: Error deleting PUB\\.",
                                           "ERROR: Error deleting PUB\\.."}));
    // The mask finds "." and ".." as well, which account for the two error lines; the three files
    // go in byte order and the planted names are deleted as they stand.
    EXPECT_EQ(files.removed(), (Lines{"/w/pub/..\\..\\w\\private\\notes.txt",
                                      "/w/pub/..\\private\\thesis.txt", "/w/pub/old.txt"}));
    EXPECT_EQ(files.contents("/w/private/thesis.txt"), "mine");
    EXPECT_EQ(files.contents("/w/private/notes.txt"), "mine too");
}

// The old platform's network shares: a path that begins with two
// separators of either kind fails as a path that cannot be found, even where
// a local folder bears the share's name.
TEST_F(FileCommands, NetworkPathsFailWithTheCommandsOwnErrorAndTouchNothing) {
    // With the leading separators folded into one, //w/keep/f would name this file, so its
    // survival shows that the path was refused before any lookup of that kind.
    ASSERT_TRUE(files.addFile("/w/keep/f", "kept"));
    ASSERT_TRUE(files.addFolder("/w/empty"));
    struct {
        const char* line;
        Lines log;
    } cases[] = {
        {"DEL;\\\\w\\keep\\*.*;",
         {"Delete \\\\W\\KEEP\\*.*", "ERROR: Error deleting \\\\W\\KEEP\\"}},
        {"DEL;//w/keep/f;", {"Delete //W/KEEP/F", "ERROR: Error deleting //W/KEEP/"}},
        {"DEL;/\\w\\keep\\f;", {"Delete /\\W\\KEEP\\F", "ERROR: Error deleting /\\W\\KEEP\\"}},
        {"WRITE;//w/keep/f;x;", {"ERROR: Can not write to //w/keep/f"}},
        {"MAKEDIR;\\\\w\\new;",
         {"Create directory \\\\W\\NEW", "ERROR: Error creating directory \\\\W\\NEW"}},
        {"DELDIR;\\/w/empty;",
         {"Delete directory \\/W/EMPTY", "ERROR: Error deleting directory \\/W/EMPTY"}},
        {"GOTODIR;\\\\w\\keep;",
         {"Change directory \\\\W\\KEEP", "ERROR: Error changing directory \\\\W\\KEEP"}},
    };
    // These lines log their error and leave the run ready, so a single run serves for the table.
    // CREATE halts it and therefore comes after the loop.
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.line), c.log) << c.line;
        EXPECT_TRUE(scriptRun->state().Ready);
    }
    EXPECT_EQ(files.currentFolder(), "/w");

    // CREATE's own failure for a path that cannot be found: its box and a halt.
    EXPECT_EQ(run("CREATE;\\\\w\\keep\\f;"), (Lines{"Create \\\\W\\KEEP\\F"}));
    ASSERT_EQ(dialogs.errorsShown().size(), 1u);
    EXPECT_EQ(dialogs.errorsShown().back(), "Pimbrel: File not found.");
    EXPECT_FALSE(scriptRun->state().Ready);

    EXPECT_TRUE(files.made().empty());
    EXPECT_TRUE(files.removed().empty());
    EXPECT_EQ(files.contents("/w/keep/f"), "kept");
}

// Control bytes in names, from the file system or from a field that names
// a path, show as "?" so that no name can split or forge a log line; text
// that is not a path is logged as it is.
TEST_F(FileCommands, ControlBytesInNamesAreLoggedAsQuestionMarks) {
    // The escape byte with "[2J" clears the screen on many terminals. Replacing that one byte is
    // enough to make it plain text, so "[2J" itself stays in the log.
    ASSERT_TRUE(files.addFile("/w/a\x1b[2Jb", ""));
    ASSERT_TRUE(files.addFile("/w/ro/lock\ned", ""));
    // Being read-only, the file cannot be deleted, and that brings its name, with the line break,
    // into an error line.
    ASSERT_TRUE(files.setReadOnly("/w/ro/lock\ned", true));
    struct {
        std::string line;
        // Just the path part is changed: in the WRITE case the escape byte in the name becomes
        // "?", while the tab in the text is kept.
        Lines log;
    } cases[] = {
        {"CREATE;new\x01\x1f;", {"Create NEW??"}},
        {"WRITE;a\x1b[2Jb;x\ty;", {"Write to a?[2Jb: \"x\ty\""}},
        {"WRITE;gone\r;x;", {"ERROR: Can not write to gone?"}},
        {"DEL;ro\\*;",
         {"Delete RO\\*", "ERROR: Error deleting RO\\.", "ERROR: Error deleting RO\\..",
          "ERROR: Error deleting RO\\lock?ed"}},
        {"DEL;ro\\x\n;", {"Delete RO\\X?", "ERROR: Error deleting RO\\"}},
        {"MAKEDIR;dir\x7f;", {"Create directory DIR?"}},
        {"MAKEDIR;dir\x7f;", {"Create directory DIR?", "ERROR: Directory DIR? exist"}},
        {"MAKEDIR;x\ty\\z;", {"Create directory X?Y\\Z", "ERROR: Error creating directory X?Y\\Z"}},
        {"DELDIR;ro\t;", {"Delete directory RO?", "ERROR: Error deleting directory RO?"}},
        {"GOTODIR;dir\x7f;", {"Change directory DIR?", "RESULT: Current directory /w/DIR?"}},
        {"GOTODIR;\x7f;", {"Change directory ?", "ERROR: Error changing directory ?"}},
    };
    // The lines build on each other: the second MAKEDIR meets the folder made by the first, and
    // GOTODIR then enters it, so the last line is looked up from inside.
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.line), c.log) << c.line;
        EXPECT_TRUE(scriptRun->state().Ready);
    }
    EXPECT_EQ(files.made(), (Lines{"/w/NEW\x01\x1f", "/w/DIR\x7f"})) << "the names stay as given";
}

TEST_F(FileCommands, FoldersAndTheCurrentFolder) {
    ASSERT_TRUE(files.addFile("/w/Full/file", "x"));
    ASSERT_TRUE(files.addFolder("/w/Empty"));
    // The cases form one sequence. MAKEDIR makes /w/NEW, dropping the closing separator; GOTODIR
    // enters it, and "..\full\" leads from there to /w/Full, where "file" is found to be no
    // folder. The RESULT line gives the stored spelling, "Full", though the command line above it
    // is in capitals.
    struct {
        const char* line;
        Lines log;
    } cases[] = {
        {"MAKEDIR;full;", {"Create directory FULL", "ERROR: Directory FULL exist"}},
        {"MAKEDIR;full\\file;",
         {"Create directory FULL\\FILE", "ERROR: Directory FULL\\FILE exist"}},
        {"MAKEDIR;a\\b;", {"Create directory A\\B", "ERROR: Error creating directory A\\B"}},
        {"MAKEDIR;", {"Create directory ", "ERROR: Error creating directory "}},
        {"MAKEDIR;new\\;", {"Create directory NEW\\"}},
        {"DELDIR;full;", {"Delete directory FULL", "ERROR: Error deleting directory FULL"}},
        {"DELDIR;full\\file;",
         {"Delete directory FULL\\FILE", "ERROR: Error deleting directory FULL\\FILE"}},
        {"DELDIR;empty;", {"Delete directory EMPTY"}},
        {"DELDIR;.;", {"Delete directory .", "ERROR: Error deleting directory ."}},
        {"GOTODIR;new;", {"Change directory NEW", "RESULT: Current directory /w/NEW"}},
        {"GOTODIR;..\\full\\;",
         {"Change directory ..\\FULL\\", "RESULT: Current directory /w/Full"}},
        {"GOTODIR;file;", {"Change directory FILE", "ERROR: Error changing directory FILE"}},
        {"GOTODIR;", {"Change directory ", "ERROR: Error changing directory "}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.line), c.log) << c.line;
        EXPECT_TRUE(scriptRun->state().Ready);
    }
    // MAKEDIR makes one level at a time: for "a\b" the missing folder A is not made on the way, so
    // NEW is the sole entry.
    EXPECT_EQ(files.made(), (Lines{"/w/NEW"}));
    // Full keeps its file and stays, as DELDIR removes a folder only when it is empty.
    EXPECT_EQ(files.removed(), (Lines{"/w/Empty"}));
}

}  // namespace
