// A TForm1 on the offscreen platform over a run with scripted dialogs,
// variables and files in memory and a fixed date, and the log it shows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "RunFixture.h"
#include "colorlog/ColorMemo.h"
#include "runner/Form1.h"

class FormFixture : public RunFixture {
protected:
    std::unique_ptr<TForm1> form;

    void makeForm(std::vector<std::string> args, std::string programPath = "/opt/pimbrel/pimbrel") {
        form.reset();  // before the run it shows
        makeRun(std::move(args), std::move(programPath));
        form = std::make_unique<TForm1>(*scriptRun);
    }

    // The lines the window's log holds.
    std::vector<std::string> logLines() const {
        std::vector<std::string> out;
        const TTextStore& s = form->logView()->store();
        for (std::size_t i = 0; i < s.lineCount(); ++i) out.emplace_back(s.line(i));
        return out;
    }

    // The lines logged by one script line.
    std::vector<std::string> run(const std::string& line) {
        std::size_t before = form->logView()->store().lineCount();
        scriptRun->Operation(line);
        std::vector<std::string> all = logLines();
        return std::vector<std::string>(all.begin() + long(before), all.end());
    }

    void TearDown() override { form.reset(); }
};
