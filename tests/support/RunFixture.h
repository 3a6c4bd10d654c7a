// A run with no window: scripted dialogs, variables and files in memory, a
// fixed date, and the lines it logs.
#pragma once

#include <gtest/gtest.h>

#include <QThread>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FakeFileSystem.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/FileLayer.h"
#include "platform/PosixFileSystem.h"
#include "platform/ScriptedDialogs.h"
#include "runner/ScriptRun.h"

class RunFixture : public ::testing::Test {
protected:
    platform::TScriptedDialogs dialogs;
    platform::TMemoryEnvironment env;
    platform::TFixedClock clock{{2025, 1, 9, 4}};  // a Thursday
    // Scripts are real files, which the fake does not know: their paths
    // pass the layer as written.
    FakeFileSystem files;
    platform::TFileLayer layer{files};
    // The machine's own files, for runs that start real programs.
    platform::TPosixFileSystem disk;
    platform::TFileLayer diskLayer{disk};
    platform::TFileLayer* runFiles = &layer;  // what the next run is made with
    std::vector<std::string> loggedLines;     // every line the run has logged
    std::unique_ptr<TScriptRun> scriptRun;

    void makeRun(std::vector<std::string> args, std::string programPath = "/opt/pimbrel/pimbrel") {
        scriptRun.reset();
        loggedLines.clear();
        scriptRun = std::make_unique<TScriptRun>(
            platform::TCommandLine{std::move(programPath), std::move(args)},
            TRunnerServices{dialogs, env, clock, *runFiles});
        scriptRun->addLogSink(
            [this](const TLogLine& line) { loggedLines.push_back(line.whole()); });
    }

    std::vector<std::string> logLines() const { return loggedLines; }
    // Whether the run has logged `line`.
    bool logged(const std::string& line) const {
        return std::find(loggedLines.begin(), loggedLines.end(), line) != loggedLines.end();
    }
    // Long enough that a long command's next step lets events in.
    static void waitForTheNextShow() { QThread::msleep(120); }

    // The lines logged by one script line.
    std::vector<std::string> run(const std::string& line) {
        std::size_t before = loggedLines.size();
        scriptRun->Operation(line);
        return std::vector<std::string>(loggedLines.begin() + long(before), loggedLines.end());
    }
};
