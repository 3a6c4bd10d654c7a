// A whole script through the run by its own pump, with no window: the lines
// it logs, the offers it makes, how it ends.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <fstream>
#include <functional>

#include "RunFixture.h"
#include "platform/Timer.h"

namespace {

using Lines = std::vector<std::string>;

class ScriptRun : public RunFixture {
protected:
    QTemporaryDir dir;
    std::string script(const std::string& bytes) {
        std::string path = dir.filePath("job.pmb").toStdString();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // One tick of the pump; the lines it logged.
    Lines tick() {
        const std::size_t before = loggedLines.size();
        emit scriptRun->pumpTimer().OnTimer();
        return Lines(loggedLines.begin() + long(before), loggedLines.end());
    }
};

TEST_F(ScriptRun, RunsByItsOwnPumpAndEndsWithoutAWindow) {
    ASSERT_EQ(QCoreApplication::instance()->metaObject()->className(),
              std::string("QCoreApplication"));
    const std::string path = script(
        "SET;who;world;\r\nIF;WHO;WORLD;GREET;\r\nSAY;skipped;\r\nLABEL;GREET;\r\n"
        "SAY;hello %WHO%;\r\nPAUSE;\r\nICON;red;\r\nSAY;after;\r\n");
    makeRun({path});
    // What a user does: "Continue" once it is offered.
    QObject::connect(
        scriptRun.get(), &TScriptRun::offerChanged, scriptRun.get(),
        [this] {
            if (scriptRun->offer() == TClickOffer::Continue) scriptRun->clickAction();
        },
        Qt::QueuedConnection);
    QSignalSpy ended(scriptRun.get(), &TScriptRun::ended);
    scriptRun->start();
    EXPECT_EQ(scriptRun->activity(), TScriptRun::TActivity::Running);
    ASSERT_TRUE(ended.wait(5000));
    EXPECT_EQ(ended.at(0).at(0).toInt(), 0);
    EXPECT_EQ(logLines(),
              (Lines{"Pimbrel start...", path, "Set WHO=WORLD", "Condition %WHO%=\"WORLD\" is TRUE",
                     "Go to GREET", " :GREET", "hello WORLD", "Paused...", "after"}));
    EXPECT_EQ(scriptRun->iconIndex(), 8);
    EXPECT_EQ(scriptRun->activity(), TScriptRun::TActivity::Ended);
}

// What the action button offers is the run's own state: each offer is
// what activity() reports, and a click on nothing does nothing.
TEST_F(ScriptRun, TheOfferIsStateOfItsOwn) {
    makeRun({script("")});
    scriptRun->start();
    scriptRun->pumpTimer().setEnabled(false);
    QSignalSpy ended(scriptRun.get(), &TScriptRun::ended);
    scriptRun->clickAction();
    EXPECT_EQ(ended.count(), 0) << "nothing offered: no click";
    EXPECT_TRUE(run("PAUSE;") == Lines{"Paused..."});
    EXPECT_EQ(scriptRun->activity(), TScriptRun::TActivity::WaitingForClick);
    scriptRun->clickAction();
    EXPECT_EQ(scriptRun->offer(), TClickOffer::None);
    EXPECT_FALSE(scriptRun->state().Waiting);
    run("SHOW;");
    EXPECT_EQ(scriptRun->offer(), TClickOffer::Close);
    EXPECT_EQ(scriptRun->activity(), TScriptRun::TActivity::WaitingForClick);
    scriptRun->clickAction();
    ASSERT_EQ(ended.count(), 1);
}

// Started as the desktop starts it, the run goes into the script's folder
// before its first line, once: GOTODIR's folder holds for the runs after.
TEST_F(ScriptRun, InTheScriptsFolderFromTheFirstRunOn) {
    const std::string path = script("");
    const std::string folder = dir.path().toStdString();
    ASSERT_TRUE(files.addFolder(folder));
    ASSERT_TRUE(files.addFolder("/terminal"));
    ASSERT_TRUE(files.addFolder("/other"));
    int error = 0;
    ASSERT_TRUE(files.setCurrentFolder("/terminal", error));
    makeRun({path});
    scriptRun->runInScriptFolder();
    scriptRun->start();
    scriptRun->pumpTimer().setEnabled(false);
    EXPECT_EQ(files.currentFolder(), folder);
    EXPECT_EQ(logLines(), (Lines{"Pimbrel start...", path}));
    run("GOTODIR;/other;");
    scriptRun->runNow();
    scriptRun->pumpTimer().setEnabled(false);
    EXPECT_EQ(files.currentFolder(), "/other");

    // Without it the folder stays the one the program was started in.
    ASSERT_TRUE(files.setCurrentFolder("/terminal", error));
    makeRun({path});
    scriptRun->start();
    scriptRun->pumpTimer().setEnabled(false);
    EXPECT_EQ(files.currentFolder(), "/terminal");
}

// A script asked to run in its folder never runs anywhere else: a folder
// that cannot be entered halts the run, and the next run tries again.
TEST_F(ScriptRun, AScriptFolderThatCannotBeEnteredHaltsTheRun) {
    ASSERT_TRUE(files.addFolder("/terminal"));
    int error = 0;
    ASSERT_TRUE(files.setCurrentFolder("/terminal", error));
    makeRun({"/gone/job.pmb"});
    scriptRun->runInScriptFolder();
    QSignalSpy halted(scriptRun.get(), &TScriptRun::halted);
    scriptRun->start();
    EXPECT_EQ(logLines(),
              (Lines{"Pimbrel start...", "/gone/job.pmb",
                     "ERROR: Can not enter the script's folder /gone/: No such file or directory",
                     "Script halt"}));
    EXPECT_EQ(halted.count(), 1);
    EXPECT_EQ(scriptRun->activity(), TScriptRun::TActivity::Halted);
    EXPECT_EQ(files.currentFolder(), "/terminal");

    ASSERT_TRUE(files.addFolder("/gone"));
    loggedLines.clear();
    scriptRun->runNow();
    EXPECT_EQ(files.currentFolder(), "/gone");
    ASSERT_GE(logLines().size(), 3u);
    EXPECT_EQ(logLines()[2], "ERROR: Can not find /gone/job.pmb");
}

// While the run waits, its pump stands still: a pump that ticked on would
// wake the program a hundred times a second for nothing. The wait's end
// starts it again, and the next line comes at the tick after, not at once.
TEST_F(ScriptRun, ThePumpStandsStillWhileTheRunWaits) {
    using Activity = TScriptRun::TActivity;
    struct Case {
        const char* wait;
        Activity waiting;
        std::function<bool()> endWait;  // false: the wait did not end
    };
    const Case cases[] = {
        {"PAUSE;", Activity::WaitingForClick,
         [this] {
             scriptRun->clickAction();
             return true;
         }},
        {"RUNDOS;true;", Activity::RunningConsoleProgram,
         [this] {
             QElapsedTimer waited;
             waited.start();
             while (!logged("DOS Console :>") && waited.elapsed() < 10000)
                 QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
             return logged("DOS Console :>");
         }},
        {"GOTO;nowhere;", Activity::Halted,
         [this] {
             scriptRun->runNow();
             return scriptRun->pumpTimer().Enabled();
         }},
        {"SHOW;", Activity::WaitingForClick, nullptr},
    };
    runFiles = &diskLayer;
    env.set("PATH", qEnvironmentVariable("PATH").toStdString());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        makeRun({script(std::string(c.wait) + "\r\nSAY;next;\r\n")});
        scriptRun->start();
        ASSERT_TRUE(scriptRun->pumpTimer().Enabled());
        tick();
        EXPECT_FALSE(scriptRun->pumpTimer().Enabled()) << "the pump ticks on while the run waits";
        EXPECT_EQ(scriptRun->activity(), c.waiting);
        if (!c.endWait) continue;
        ASSERT_TRUE(c.endWait());
        if (c.waiting == Activity::Halted) continue;
        EXPECT_TRUE(scriptRun->pumpTimer().Enabled()) << "the wait is over";
        EXPECT_FALSE(logged("next")) << "not before the next tick";
        EXPECT_EQ(tick(), Lines{"next"});
    }
}

// A pump its owner stopped (lines fed by hand) stays stopped after a wait.
TEST_F(ScriptRun, APumpStoppedByItsOwnerStaysStoppedAfterAWait) {
    makeRun({script("PAUSE;\r\nSAY;next;\r\n")});
    scriptRun->start();
    scriptRun->pumpTimer().setEnabled(false);
    tick();
    scriptRun->clickAction();
    EXPECT_FALSE(scriptRun->pumpTimer().Enabled());
    EXPECT_EQ(scriptRun->activity(), TScriptRun::TActivity::Idle);
}

// A clock a minute later at each reading, counting them.
class CountingClock : public platform::TClock {
public:
    platform::TDate today() const override { return {2025, 1, 9, 4}; }
    platform::TInstant now() const override {
        ++readings;
        return platform::TInstant(std::chrono::minutes(readings));
    }
    std::chrono::milliseconds monotonic() const override { return {}; }
    mutable int readings = 0;
};

// A line's moment is read once, for the first sink that asks, and is the
// same for every sink after it; sinks that do not ask cost no reading.
TEST_F(ScriptRun, ALoggedLineReadsTheClockOnceForAllItsSinks) {
    CountingClock counting;
    TScriptRun run(platform::TCommandLine{"/opt/pimbrel/pimbrel", {"/jobs/job.pmb"}},
                   TRunnerServices{dialogs, env, counting, layer});
    std::vector<platform::TInstant> seen;
    run.addLogSink([](const TLogLine&) {});
    run.log("unstamped");
    EXPECT_EQ(counting.readings, 0);
    for (int sink = 0; sink < 2; ++sink)
        run.addLogSink([&seen](const TLogLine& line) {
            seen.push_back(line.loggedAt());
            seen.push_back(line.loggedAt());
        });
    run.log("first");
    run.logMarked("<: ", "second");
    EXPECT_EQ(counting.readings, 2);
    const platform::TInstant one(std::chrono::minutes(1)), two(std::chrono::minutes(2));
    EXPECT_EQ(seen, (std::vector<platform::TInstant>{one, one, one, one, two, two, two, two}));
}

// A line logged in pieces ("+" marks a piece that continues one, "on" one
// that goes on) reaches a sink that takes pieces as they come,
// and every other sink whole at its end, in the order the sinks were added.
// A line logged before the last piece ends the pieced one first: its pieces
// are never joined to another line.
TEST_F(ScriptRun, ALineInPiecesReachesEachSinkAsItTakesIt) {
    struct Case {
        const char* name;
        std::function<void(TScriptRun&)> log;
        Lines pieces, whole;
    };
    const Case cases[] = {
        {"pieces and their last",
         [](TScriptRun& run) {
             run.logPiece("<: ", "ab", TLinePiece::Piece);
             run.logPiece("<: ", "cd", TLinePiece::Piece);
             run.logPiece("<: ", "e", TLinePiece::Last);
             run.log("after");
         },
         {"[<: |ab|on]", "[+|cd|on]", "[+|e|]", "[|after|]"},
         {"<: abcde", "after"}},
        {"a line between them ends the pieced one",
         [](TScriptRun& run) {
             run.logPiece("<: ", "ab", TLinePiece::Piece);
             run.log("DOS Console :>");
             run.logPiece("<: ", "late", TLinePiece::Last);
         },
         {"[<: |ab|on]", "[+||]", "[|DOS Console :>|]", "[<: |late|]"},
         {"<: ab", "DOS Console :>", "<: late"}},
    };
    for (const Case& c : cases) {
        TScriptRun run(platform::TCommandLine{"/opt/pimbrel/pimbrel", {"/jobs/job.pmb"}},
                       TRunnerServices{dialogs, env, clock, layer});
        Lines pieces, whole, order;
        run.addLogSink([&](const TLogLine& line) {
            whole.push_back(line.whole());
            order.push_back("whole");
        });
        run.addLogSink(
            [&](const TLogLine& line) {
                pieces.push_back("[" + std::string(line.continued ? "+" : "") +
                                 std::string(line.mark) + "|" + std::string(line.text) + "|" +
                                 (line.goesOn ? "on" : "") + "]");
                order.push_back("pieces");
            },
            true);
        c.log(run);
        EXPECT_EQ(pieces, c.pieces) << c.name;
        EXPECT_EQ(whole, c.whole) << c.name;
        ASSERT_GE(order.size(), 2u);
        EXPECT_EQ(order.back(), "pieces") << c.name << ": the sinks keep their order";
        EXPECT_EQ(order[order.size() - 2], "whole") << c.name;
    }
}

}  // namespace
