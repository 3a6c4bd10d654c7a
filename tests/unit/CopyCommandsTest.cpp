// COPY and COPYNEW on the fake file system: what is compared, what is
// skipped, failures in the middle, and what may happen while a long copy
// runs.
#include <QCoreApplication>
#include <QMetaObject>
#include <QSignalSpy>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <functional>

#include "RunFixture.h"

namespace {

using Lines = std::vector<std::string>;

// Each test lays out files in the fixture's fake file system, gives run() one or more COPY or
// COPYNEW lines and compares the log lines it returns with files.made(), the list of what was
// written, and with contents or sizes. SetUp builds the run first, so scriptRun exists before a
// test body touches it. files.made() grows through a whole test, so the tables note its length
// before a command and look at what was added. An onCopy hook steps in while a file is being
// copied; failNext and failAt plant errors and are called after the files are in place.
class CopyCommands : public RunFixture {
protected:
    void SetUp() override { makeRun({"/jobs/daily.pmb"}); }
};

// The 1ull keeps the shift in 64 bits. 4 * kGiB is 2^32, so 4 * kGiB + 3 and 3 agree in their low
// 32 bits, as do 5 * kGiB and kGiB; a comparison cut to 32 bits would take either pair for equal.
constexpr std::uint64_t kGiB = 1ull << 30;

// Times in seconds since the epoch (UTC); equal within one two-second step.
TEST_F(CopyCommands, CopiesWhenTheTimeStepOrFullSizeDiffersOrWhenForced) {
    // t is even, so t and t + 1 share a two-second step, while t + 1 and t + 2 are also one second
    // apart but lie in different steps.
    constexpr std::int64_t t = 1704110400;  // 2024-01-01 12:00:00
    struct {
        const char* name;
        const char* command;
        std::uint64_t sourceSize, targetSize;
        // Steps have to be rounded down below zero as well: -2 and -1 both give step -1, and 0
        // gives step 0. Division that rounds towards zero would put -1 and 0 together and miss the
        // "across 1970" case. The 1975 and 1979 times lie before 1980, where DOS file dates begin,
        // and must still count as different.
        std::int64_t sourceTime, targetTime;
        bool updated;
    } cases[] = {
        {"equal", "COPYNEW", 10, 10, t, t, false},
        {"equal, forced", "COPY", 10, 10, t, t, true},
        {"target newer", "COPYNEW", 10, 10, t, t + 86400, true},
        {"target older", "COPYNEW", 10, 10, t + 86400, t, true},
        {"one step", "COPYNEW", 10, 10, t, t + 1, false},
        {"across a step's end", "COPYNEW", 10, 10, t + 1, t + 2, true},
        {"one step before 1970", "COPYNEW", 10, 10, -2, -1, false},
        {"across 1970", "COPYNEW", 10, 10, -1, 0, true},
        {"1975 against 1979", "COPYNEW", 10, 10, 170856000, 297086400, true},
        {"4 GiB more", "COPYNEW", 4 * kGiB + 3, 3, t, t, true},
        {"5 GiB against 1 GiB", "COPYNEW", 5 * kGiB, kGiB, t, t, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each case keeps the targets left by earlier cases out of the
        // search.
        const std::string dir = "/case" + std::to_string(++n);
        ASSERT_TRUE(files.addFile(dir + "/src/f.dat", ""));
        ASSERT_TRUE(files.addFile(dir + "/dst/f.dat", ""));
        // The files are added with empty contents and get their sizes here, so the cases of
        // several GiB need no such text.
        ASSERT_TRUE(files.setSize(dir + "/src/f.dat", c.sourceSize));
        ASSERT_TRUE(files.setSize(dir + "/dst/f.dat", c.targetSize));
        ASSERT_TRUE(files.setTime(dir + "/src/f.dat", c.sourceTime));
        ASSERT_TRUE(files.setTime(dir + "/dst/f.dat", c.targetTime));
        const std::size_t made = files.made().size();
        Lines got = run(std::string(c.command) + ";" + dir + "/src;" + dir + "/dst;*.*;");
        // Four head lines come before the first file's line, which is therefore got[4]. "Found
        // equal" is logged for a target that merely exists, even with another size or time; an
        // update shows as a sixth line after it.
        ASSERT_GE(got.size(), 5u);
        EXPECT_EQ(got[4], "Found equal " + upstr(dir) + "/SRC/f.dat");
        EXPECT_EQ(got.size(), c.updated ? 6u : 5u);
        EXPECT_EQ(files.made().size(), made + (c.updated ? 1 : 0));
        platform::TFileInfo target;
        int error = 0;
        ASSERT_TRUE(files.stat(dir + "/dst/f.dat", target, error));
        // This tells a copy from none just where the two sizes differ. In cases such as "equal,
        // forced", with 10 on both sides, the count of made() above decides.
        EXPECT_EQ(target.size, c.updated ? c.sourceSize : c.targetSize);
        EXPECT_TRUE(scriptRun->state().Ready);
    }
}

TEST_F(CopyCommands, TakesPlainFilesOnlyAndReportsACopyThatFails) {
    ASSERT_TRUE(files.addFile("/src/a.txt", "a"));
    ASSERT_TRUE(files.addFile("/src/b.txt", "b"));
    // This name fits *.TXT but is passed over without a log line, like the system entry pipe.txt
    // and the folder sub.txt, which comes into being through the file added inside it.
    ASSERT_TRUE(files.addFile("/src/.hidden.txt", "h"));
    ASSERT_TRUE(files.addSystemEntry("/src/pipe.txt"));
    ASSERT_TRUE(files.addFile("/src/sub.txt/inner", "i"));
    ASSERT_TRUE(files.addFolder("/dst/b.txt"));  // a folder where the copy would go
    Lines got = run("COPY;/src;/dst;*.txt;");
    EXPECT_EQ(got, (Lines{"*.TXT from /SRC to /DST", "/SRC/*.TXT -> /DST/*.TXT",
                          "Target drive /:", "Scanning...", "New /SRC/a.txt in /DST/",
                          "New /SRC/b.txt in /DST/", "ERROR: Error copying /SRC/b.txt"}));
    EXPECT_EQ(files.made(), (Lines{"/dst/a.txt"}));
    // The command leaves its target as the current folder, even though its last file failed, so
    // relative names in a later line start from there.
    EXPECT_EQ(files.currentFolder(), "/dst");
}

TEST_F(CopyCommands, ASourceRemovedDuringTheCommandIsReportedAndTheTargetKept) {
    ASSERT_TRUE(files.addFile("/src/a.txt", "new a"));
    ASSERT_TRUE(files.addFile("/src/b.txt", "new b"));
    ASSERT_TRUE(files.addFile("/dst/a.txt", "old a"));
    // The hook gets the source path after the search has delivered the name, so deleting a.txt
    // here makes the copy itself fail, not the search. The command must then go on to b.txt.
    files.onCopy([&](const std::string& from) {
        int error = 0;
        if (from == "/src/a.txt") files.deleteFile(from, error);
    });
    Lines got = run("COPY;/src;/dst;*.*;");
    // Four head lines, then "Found equal", "Update" and the error for a.txt, and one "New" line
    // for b.txt.
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[5], "Update /SRC/a.txt in /DST");
    EXPECT_EQ(got[6], "ERROR: Error copying /SRC/a.txt");
    EXPECT_EQ(got[7], "New /SRC/b.txt in /DST/");
    // The old contents must outlive the failed update, so the target may not be emptied or removed
    // before the new copy is complete.
    EXPECT_EQ(files.contents("/dst/a.txt"), "old a");
    EXPECT_EQ(files.contents("/dst/b.txt"), "new b");
}

// A folder copied onto itself, however the two fields spell it: every file
// is equal to itself, and none is rewritten (a rewrite would turn links
// into copies and split hard links).
TEST_F(CopyCommands, FromAndToTheSameFolderRewriteNothing) {
    ASSERT_TRUE(files.addFile("/w/same/a", "a"));
    ASSERT_TRUE(files.addFile("/w/same/b", "b"));
    ASSERT_TRUE(files.addFolder("/w/same/sub"));
    ASSERT_TRUE(files.setTime("/w/same/b", 1704110400));
    ASSERT_TRUE(files.addFolder("/w/sub"));
    // COPY rewrites equal files when the folders differ, as the "equal, forced" case shows, so the
    // COPY lines here pass because the folders are recognised as one. From /w/same, both "." and
    // "..\SAME\" lead back to it, the latter in another case and with a closing separator.
    for (const char* line :
         {"COPY;/w/same;/w/same;*.*;", "COPY;/w/same;.;*;", "COPYNEW;/w/same;..\\SAME\\;*.*;",
          "COPY;/w/same;/w/sub/../same;*.*;"}) {
        SCOPED_TRACE(line);
        const Lines got = run(line);
        // Four head lines and one for each of the two files; the folder sub adds none.
        ASSERT_EQ(got.size(), 6u);
        EXPECT_EQ(got[3], "Scanning...");
        EXPECT_EQ(got[4], "Found equal /W/SAME/a");
        EXPECT_EQ(got[5], "Found equal /W/SAME/b");
        EXPECT_TRUE(files.made().empty());
        EXPECT_EQ(files.contents("/w/same/a"), "a");
        EXPECT_TRUE(scriptRun->state().Ready);
    }
}

// Names a search delivers are names: a "\" in one, planted in a source
// folder, is copied as that name into the target folder and reaches
// nothing outside either.
TEST_F(CopyCommands, PlantedNamesStayNamesInSourceAndTarget) {
    // Read as a path from /pub, this name would go into x, back to /pub, up to the root and end at
    // /private/thesis.txt. The same steps from /dst end there too, so a wrong reading on either
    // side would meet the file added next.
    ASSERT_TRUE(files.addFile("/pub/x\\..\\..\\private\\thesis.txt", "planted"));
    ASSERT_TRUE(files.addFile("/private/thesis.txt", "mine"));
    // An older twin in the target sends the name through the comparison and the update, not just
    // through the making of a new file.
    ASSERT_TRUE(files.addFile("/dst/x\\..\\..\\private\\thesis.txt", "old"));
    const Lines got = run("COPY;/pub;/dst;*.*;");
    EXPECT_EQ(Lines(got.begin() + 4, got.end()),
              (Lines{"Found equal /PUB/x\\..\\..\\private\\thesis.txt",
                     "Update /PUB/x\\..\\..\\private\\thesis.txt in /DST"}));
    EXPECT_EQ(files.made(), (Lines{"/dst/x\\..\\..\\private\\thesis.txt"}));
    EXPECT_EQ(files.contents("/dst/x\\..\\..\\private\\thesis.txt"), "planted");
    EXPECT_EQ(files.contents("/private/thesis.txt"), "mine");
}

TEST_F(CopyCommands, NetworkFoldersAreNotFound) {
    // The local folder /srv/backup exists so that a path whose two leading separators were folded
    // into one would find it and fail the test.
    ASSERT_TRUE(files.addFile("/srv/backup/a", "a"));
    ASSERT_TRUE(files.addFolder("/dst"));
    struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"COPY;\\\\srv\\backup;/dst;*.*;", "ERROR: Can not find source path \\\\SRV\\BACKUP"},
        {"COPYNEW;//srv/backup;/dst;*.*;", "ERROR: Can not find source path //SRV/BACKUP"},
        {"COPY;/dst;\\\\srv\\backup;*.*;", "ERROR: Can not find target path \\\\SRV\\BACKUP"},
        {"COPY;/dst;/\\srv\\backup;*.*;", "ERROR: Can not find target path /\\SRV\\BACKUP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // An unknown path ends the run with code 1, so each line needs a new one. The spy is made
        // after it because it listens to that one scriptRun object.
        makeRun({"/jobs/daily.pmb"});
        QSignalSpy ended(scriptRun.get(), &TScriptRun::ended);
        const Lines got = run(c.line);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), c.error);
        ASSERT_EQ(ended.count(), 1);
        EXPECT_EQ(ended.at(0).at(0).toInt(), 1);
    }
    EXPECT_TRUE(files.made().empty());
}

TEST_F(CopyCommands, ControlBytesInNamesAndFieldsAreLoggedAsQuestionMarks) {
    ASSERT_TRUE(files.addFile("/src\x7f/two\nlines", "2"));
    ASSERT_TRUE(files.addFile("/src\x7f/x\x1b", "x"));
    ASSERT_TRUE(files.addFolder("/dst/x\x1b"));  // a folder where the copy would go
    // The tab shows as "?" in the log but remains a tab in the mask. Were the replaced text used
    // for the search, "?" could stand for any character and names would be found.
    const Lines got = run("COPY;/src\x7f;/dst;*\t*;");
    EXPECT_EQ(got, (Lines{"*?* from /SRC? to /DST", "/SRC?/*?* -> /DST/*?*",
                          "Target drive /:", "Scanning..."}))
        << "the mask finds no name with a tab";
    // The first command copied nothing, so both names come up as "New" here. The one with the
    // escape byte then fails on the folder that has its name.
    const Lines all = run("COPY;/src\x7f;/dst;*;");
    EXPECT_EQ(all, (Lines{"* from /SRC? to /DST", "/SRC?/* -> /DST/*",
                          "Target drive /:", "Scanning...", "New /SRC?/two?lines in /DST/",
                          "New /SRC?/x? in /DST/", "ERROR: Error copying /SRC?/x?"}));
    EXPECT_EQ(files.contents("/dst/two\nlines"), "2") << "the name stays as it is";
}

TEST_F(CopyCommands, ExitTakesEffectBetweenTwoFiles) {
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(files.addFile(std::string("/src/") + name, name));
    ASSERT_TRUE(files.addFolder("/dst"));
    // The spy is connected before the command starts, because the run ends while run() is still at
    // work.
    QSignalSpy closed(scriptRun.get(), &TScriptRun::ended);
    files.onCopy([&](const std::string& from) {
        if (from != "/src/b") return;
        // "Exit" from the menu arrives while b is being copied.
        QMetaObject::invokeMethod(
            scriptRun.get(), [this] { scriptRun->exitWith(0); }, Qt::QueuedConnection);
        // The queued call is posted to scriptRun's thread, not made here; waiting inside the hook
        // keeps b's copy unfinished meanwhile. The exit then has to let b finish and stop the loop
        // before c.
        waitForTheNextShow();
    });
    Lines got = run("COPY;/src;/dst;*;");
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(got.back(), "New /SRC/b in /DST/") << "c is never started";
    EXPECT_EQ(files.made(), (Lines{"/dst/a", "/dst/b"})) << "b is copied whole";
}

TEST_F(CopyCommands, AFolderThatCannotBeListedOrAnEntryThatCannotBeDescribedIsReported) {
    const Lines head = {"*.* from /SRC to /DST", "/SRC/*.* -> /DST/*.*",
                        "Target drive /:", "Scanning..."};
    struct {
        const char* what;
        // Held as a function so that the failure is planted after the folders are set up: failNext
        // hits the next search, whichever that is, while failAt is tied to one path.
        std::function<void()> fail;
        // An entry that cannot be described gets its error without a "New" line before it, and the
        // files on either side of it are still copied.
        Lines after;  // the lines after the head
        Lines made;
    } cases[] = {
        {"no read right",
         [&] { files.failNext(FakeFileSystem::Op::search, EACCES); },
         {"ERROR: Error copying /SRC/*.*"},
         {}},
        {"path too long",
         [&] { files.failNext(FakeFileSystem::Op::search, ENAMETOOLONG); },
         {"ERROR: Error copying /SRC/*.*"},
         {}},
        {"an entry that cannot be described",
         [&] { files.failAt("/SRC/b.txt", EIO); },
         {"New /SRC/a.txt in /DST/", "ERROR: Error copying /SRC/b.txt", "New /SRC/c.txt in /DST/"},
         {"/DST/a.txt", "/DST/c.txt"}},
    };
    // Folders named as the fields are written, so that the first search is
    // the source's own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        files.clearFailures();
        int error = 0;
        // Takes away copies an earlier case may have left, so that a.txt and c.txt are "New"
        // again. The error is ignored since there may be nothing to delete.
        for (const char* name : {"a.txt", "c.txt"})
            files.deleteFile(std::string("/DST/") + name, error);
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            ASSERT_TRUE(files.addFile(std::string("/SRC/") + name, name));
        ASSERT_TRUE(files.addFolder("/DST"));
        const std::size_t made = files.made().size();
        c.fail();
        Lines want = head;
        want.insert(want.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(run("COPY;/src;/dst;*.*;"), want);
        // The list begins with what earlier cases made, so the comparison starts at the length
        // noted before the command.
        EXPECT_EQ(Lines(files.made().begin() + long(made), files.made().end()), c.made);
        EXPECT_TRUE(scriptRun->state().Ready);
    }
}

TEST_F(CopyCommands, TemporaryFilesOfAnAbandonedCopyAreRemovedByTheNextOne) {
    ASSERT_TRUE(files.addFile("/src/a.txt", "a"));
    // Six characters follow the dash here and five in .pimbrel-notes, so the shared beginning
    // alone must not be enough for a file to be removed.
    ASSERT_TRUE(files.addFile("/dst/.pimbrel-Qx81Zt", "half a copy"));
    ASSERT_TRUE(files.addFile("/dst/.pimbrel-notes", "not ours"));
    // The mask *.txt fits neither of the dotted names, so the cleaning up does not depend on what
    // the command was asked to copy.
    run("COPY;/src;/dst;*.txt;");
    EXPECT_EQ(files.removed(), (Lines{"/dst/.pimbrel-Qx81Zt"}));
    EXPECT_EQ(files.contents("/dst/a.txt"), "a");
    EXPECT_EQ(files.contents("/dst/.pimbrel-notes"), "not ours");
}

}  // namespace
