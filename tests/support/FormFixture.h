// A TForm1 on the offscreen platform with scripted dialogs, variables and
// files in memory and a fixed date, and its log.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeFileSystem.h"
#include "colorlog/ColMemo.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/FileLayer.h"
#include "platform/ScriptedDialogs.h"
#include "runner/Unit1.h"

class FormFixture : public ::testing::Test {
protected:
    platform::TScriptedDialogs dialogs;
    platform::TMemoryEnvironment env;
    platform::TFixedClock clock{{2025, 1, 9, 4}};  // a Thursday
    // Scripts are real files, which the fake does not know: their paths
    // pass the layer as written.
    FakeFileSystem files;
    platform::TFileLayer layer{files};
    std::unique_ptr<TForm1> form;

    void makeForm(std::vector<std::string> args, std::string programPath = "/opt/pimbrel/pimbrel") {
        form = std::make_unique<TForm1>(
            platform::TCommandLine{std::move(programPath), std::move(args)},
            TRunnerServices{dialogs, env, clock, layer});
    }

    std::vector<std::string> logLines() const {
        std::vector<std::string> out;
        const TTextStore& s = form->Memo1->store();
        for (std::size_t i = 0; i < s.lineCount(); ++i) out.emplace_back(s.line(i));
        return out;
    }

    // The lines logged by one script line.
    std::vector<std::string> run(const std::string& line) {
        std::size_t before = form->Memo1->store().lineCount();
        form->Operation(line);
        std::vector<std::string> all = logLines();
        return std::vector<std::string>(all.begin() + long(before), all.end());
    }
};
