// What a command sees of the run it is a line of: the line's fields, the
// log, the run's state and services, and the few things a command may ask
// of the run. Commands know nothing of the window that shows the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runner/RunState.h"
#include "runner/script/ScriptText.h"

namespace platform {
class TClock;
struct TCommandLine;
class TDialogs;
class TEnvironment;
class TFileLayer;
}  // namespace platform

struct TWorkProgress;

// One script line while it is carried out: the command word, upper-cased,
// and what is left of the line after it. IF and ASK rewrite both to hand
// their jump to the GOTO test that follows theirs.
struct TScriptLine {
    std::string word;
    std::string rest;
};

// What the run reaches of the system: the boxes it asks with, the
// variables, the date, the files.
struct TRunnerServices {
    platform::TDialogs& dialogs;
    platform::TEnvironment& environment;
    const platform::TClock& clock;
    platform::TFileLayer& files;
};

// What the action button offers the user; None leaves it disabled.
enum class TClickOffer { None, Continue, Close, Ok, Stop };

// The button's caption for an offer ("" for None).
const char* clickCaption(TClickOffer offer);

class TRunContext {
public:
    // `variables` expand the line's fields.
    explicit TRunContext(const platform::TEnvironment& variables) : variables_(variables) {}
    virtual ~TRunContext() = default;
    TRunContext(const TRunContext&) = delete;
    TRunContext& operator=(const TRunContext&) = delete;

    virtual const TRunnerServices& services() const = 0;
    virtual const platform::TCommandLine& commandLine() const = 0;
    virtual TRunState& state() = 0;

    // Appends a line to the log; the log is never cleared.
    virtual void log(std::string_view text) = 0;
    // Cuts the line's next field and reads it in `form`.
    std::string field(TScriptLine& line, TFieldForm form = TFieldForm::UpcasedExpanded) const;

    // Counts the starts of runs (and the end): see TRunWatch.
    unsigned runId() const { return runId_; }

    // The action button offers `offer` to the user.
    virtual void offerClick(TClickOffer offer) = 0;
    // The run stops for good at this line: "Script halt".
    virtual void haltRun() = 0;
    // A file operation failed in a way no script line tests for: an error
    // box with the failure, then the run stops at this line with no more
    // log lines.
    virtual void haltOnIoError(int error) = 0;
    // A normal end (the script's end, QUIT, "Close", COPY's missing folder):
    // a stopped console program's closing line is waited for, then the
    // program ends with this status.
    virtual void closeWith(int exitCode) = 0;
    // REPEAT: the script runs again after `interval` ms. An equal interval
    // keeps the running count.
    virtual void scheduleRepeat(std::uint32_t interval) = 0;
    // The picture of the icon in the notification area.
    virtual void setIcon(int imageIndex) = 0;
    // RUNDOS: starts `command` in a console block that holds the pump until
    // the program ends or "Stop" is clicked.
    virtual void startConsoleBlock(const std::string& command) = 0;

    // A command that runs long within one line (see TLongCommand): while
    // held, "Run now" and the repeat wait, and the user's input to the
    // window too.
    virtual void holdRunNow(bool hold) = 0;
    // Lets the window paint and "Exit" get in, between two steps of a long
    // command.
    virtual void letEventsIn() = 0;
    // How far a long command has come (see Progress.h), for the window's
    // panel and the terminal's progress line; a progress of kind None
    // clears it. The command calls it at most ten times a second.
    virtual void showProgress(const TWorkProgress& progress) = 0;

protected:
    // A run starts, or the last one ends: every TRunWatch taken before sees
    // its run gone.
    void countRun() { ++runId_; }

private:
    const platform::TEnvironment& variables_;
    unsigned runId_ = 0;
};

// Taken before a modal box or a long step: a box lets "Run now", the repeat
// and "Exit" in, and a line whose run is gone must do nothing more.
class TRunWatch {
public:
    explicit TRunWatch(const TRunContext& run) : run_(run), id_(run.runId()) {}
    bool stillCurrent() const { return run_.runId() == id_; }

private:
    const TRunContext& run_;
    const unsigned id_;
};
