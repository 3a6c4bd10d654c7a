// RUNDOS on a run: the console block in the log, "Stop", and the waits that
// a stopped or abandoned program must not end.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "RunFixture.h"
#include "console/GUI2Console.h"

namespace {

using Lines = std::vector<std::string>;

class LaunchCommands : public RunFixture {
protected:
    // Real programs, found on the machine through the variables of the run.
    void SetUp() override {
        runFiles = &diskLayer;
        env.set("PATH", qEnvironmentVariable("PATH").toStdString());
        makeRun({"/jobs/daily.pmb"});
    }

    std::size_t count(const std::string& line) const {
        Lines all = logLines();
        return std::size_t(std::count(all.begin(), all.end(), line));
    }
    // Lets the worker's calls in until `line` has been logged `times` times.
    bool waitFor(const std::string& line, std::size_t times = 1) {
        QElapsedTimer waited;
        waited.start();
        while (count(line) < times && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return count(line) >= times;
    }
    void clickStop() {
        ASSERT_EQ(scriptRun->offer(), TClickOffer::Stop);
        scriptRun->clickAction();
    }
};

TEST_F(LaunchCommands, ABlockOpensWaitsAndClosesWithTheProgramsLines) {
    EXPECT_EQ(run("RUNDOS;echo;one two;"), (Lines{"Run DOS echo with one two", "<: DOS Console"}));
    EXPECT_TRUE(scriptRun->state().Waiting);
    EXPECT_EQ(scriptRun->activity(), TScriptRun::TActivity::RunningConsoleProgram);
    ASSERT_TRUE(waitFor("DOS Console :>"));
    Lines all = logLines();
    EXPECT_EQ(Lines(all.end() - 2, all.end()), (Lines{"<: one two", "DOS Console :>"}));
    EXPECT_FALSE(scriptRun->state().Waiting);
    EXPECT_EQ(scriptRun->offer(), TClickOffer::Stop) << "kept until it is clicked";
}

TEST_F(LaunchCommands, TheLateEndOfAStoppedProgramLeavesALaterPauseWaiting) {
    run("RUNDOS;sleep;30;");
    clickStop();
    EXPECT_FALSE(scriptRun->state().Waiting);
    // The next line, before the stopped worker has said anything more.
    run("PAUSE;");
    ASSERT_TRUE(waitFor("DOS Console :>"));
    EXPECT_TRUE(scriptRun->state().Waiting) << "the pause waits for its own answer";
    EXPECT_EQ(scriptRun->offer(), TClickOffer::Continue);
}

TEST_F(LaunchCommands, ARundosRightAfterStopWaitsForTheStoppedProgramAndRuns) {
    run("RUNDOS;sleep;30;");
    clickStop();
    run("RUNDOS;echo;after;");
    ASSERT_TRUE(waitFor("DOS Console :>", 2));
    EXPECT_EQ(count("<: after"), 1u) << "not skipped without a word";
    EXPECT_FALSE(scriptRun->state().Waiting);
}

TEST_F(LaunchCommands, ARestartStopsTheProgramOfTheRunBefore) {
    run("RUNDOS;sleep;30;");
    scriptRun->runNow();  // the script is missing: the new run halts at once
    ASSERT_TRUE(waitFor("DOS Console :>")) << "stopped without a click";
    run("RUNDOS;echo;new run;");
    ASSERT_TRUE(waitFor("<: new run"));
}

TEST_F(LaunchCommands, ANormalEndWaitsForTheStoppedProgramsClosingLine) {
    QSignalSpy closed(scriptRun.get(), &TScriptRun::ended);
    run("RUNDOS;sleep;30;");
    clickStop();
    run("QUIT;");
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(logLines().back(), "DOS Console :>") << "the log never ends inside a block";
}

TEST_F(LaunchCommands, ExitDoesNotWait) {
    QSignalSpy closed(scriptRun.get(), &TScriptRun::ended);
    run("RUNDOS;sleep;30;");
    scriptRun->exitWith(0);
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(logLines().back(), "<: DOS Console");
}

// A program named by a network path is not started from the local folder
// of that name: the block opens and closes as for a program that cannot be
// found, and RUN hands nothing to the desktop's opener either.
TEST_F(LaunchCommands, NetworkProgramsAreNotStarted) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string opener = folder + "/xdg-open";
    {
        // Each document handed over lands whole in a file of its own.
        std::ofstream script(opener);
        script << "#!/bin/sh\necho \"$1\" > \"" << folder << "/part.$$\"\nmv \"" << folder
               << "/part.$$\" \"" << folder << "/handed.$$\"\n";
    }
    std::ofstream(folder + "/doc") << "a document";
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(opener),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    env.set("PATH", folder + ":" + qEnvironmentVariable("PATH").toStdString());
    makeRun({"/jobs/daily.pmb"});
    std::string echo = "/" + std::filesystem::canonical("/bin/echo").string();
    for (const std::string& program : {echo, "\\\\" + echo.substr(2)}) {
        SCOPED_TRACE(program);
        const std::size_t before = logLines().size();
        run("RUNDOS;" + program + ";not started;");
        ASSERT_TRUE(waitFor("DOS Console :>", count("DOS Console :>") + 1));
        const Lines all = logLines();
        EXPECT_EQ(Lines(all.begin() + long(before) + 1, all.end()),
                  (Lines{"<: DOS Console", "DOS Console :>"}));
    }
    // The second document shows that the opener ran; the first must not
    // have reached it.
    run("RUN;//" + folder.substr(1) + "/doc;;");
    run("RUN;" + folder + "/doc;;");
    auto handed = [&] {
        Lines documents;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().filename().string().rfind("handed.", 0) != 0) continue;
            std::ifstream in(entry.path());
            documents.emplace_back(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
        }
        return documents;
    };
    QElapsedTimer waited;
    waited.start();
    while (handed().empty() && waited.elapsed() < 10000) QThread::msleep(10);
    EXPECT_EQ(handed(), (Lines{folder + "/doc\n"}));

    // The program's field names a path, its control bytes show as "?"; the
    // parameters are the program's own and stay as they are. Both keep
    // their letter case.
    EXPECT_EQ(run("RUN;" + folder + "/Doc\x01;a\tB;").front(), "Run " + folder + "/Doc? with a\tB");
    EXPECT_EQ(run("RUNDOS;No\x7fsuch;a\tB;").front(), "Run DOS No?such with a\tB");
}

// The run's variables are what its programs get: a SET reaches RUNDOS and
// RUN, though the process's own environment never had it.
TEST_F(LaunchCommands, ProgramsGetTheVariablesOfTheRun) {
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("PIMBREL_SEAM"));
    run("SET;PIMBREL_SEAM;seen;");
    run("RUNDOS;printenv;PIMBREL_SEAM;");
    ASSERT_TRUE(waitFor("DOS Console :>"));
    EXPECT_EQ(count("<: SEEN"), 1u);

    QTemporaryDir dir;
    const QString tell = dir.filePath("tell.sh"), told = dir.filePath("told");
    {
        std::ofstream script(tell.toStdString());
        script << "#!/bin/sh\nprintenv PIMBREL_SEAM > \"" << told.toStdString() << ".part\"\nmv \""
               << told.toStdString() << ".part\" \"" << told.toStdString() << "\"\n";
    }
    ASSERT_TRUE(QFile::setPermissions(tell, QFile::ReadOwner | QFile::ExeOwner));
    run("RUN;" + tell.toStdString() + ";;");
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(told) && waited.elapsed() < 10000) QThread::msleep(10);
    QFile answer(told);
    ASSERT_TRUE(answer.open(QIODevice::ReadOnly)) << "the program did not run";
    EXPECT_EQ(answer.readAll().toStdString(), "SEEN\n");
}

}  // namespace
