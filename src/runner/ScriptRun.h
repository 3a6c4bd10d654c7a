// TScriptRun: a script carried out line by line, and everything that lasts
// from one line to the next: the pump and repeat timers, the console block,
// halts and ends, what the action button offers, the icon's picture. QtCore
// only: a window shows a run, it does not hold one.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/LineCutter.h"
#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "runner/ConsoleBlock.h"
#include "runner/Progress.h"
#include "runner/RunContext.h"

namespace platform {
class TTimer;
}  // namespace platform

// A logged line as the sinks get it. A console program's line comes with
// its mark apart from its text, so that a line of a hundred megabytes is
// never copied to be marked; every other line is whole in `text`.
struct TLogLine {
    TLogLine(std::string_view markPart, std::string_view textPart, const platform::TClock& clock)
        : mark(markPart), text(textPart), clock_(&clock) {}
    std::string_view mark;
    std::string_view text;
    // A line that comes in pieces reaches a sink that takes pieces as
    // they come: the first with the mark, the next ones `continued`
    // (no mark, no moment of their own), each but the last `goesOn`.
    bool continued = false;
    bool goesOn = false;
    std::string whole() const;
    // When the line was logged, by the run's clock, read for the first sink
    // that asks: every sink that stamps the line gives it the same moment,
    // and a run whose sinks do not ask never reads the clock.
    platform::TInstant loggedAt() const;
    // That moment as a local time stamp, formatted once for all the sinks
    // that stamp the line.
    const std::string& stamp() const;

private:
    const platform::TClock* clock_;
    mutable std::optional<platform::TInstant> loggedAt_;
    mutable std::string stamp_;
};

class TScriptRun : public QObject, public TRunContext {
    Q_OBJECT
public:
    // What the run is doing, for the terminal and the signals that act on it.
    enum class TActivity {
        Idle,                   // made, not yet started
        Running,                // the pump feeds the script line by line
        WaitingForClick,        // "Continue", "Close" or "Ok" is offered
        RunningConsoleProgram,  // a console block holds the pump; "Stop" ends it
        Halted,                 // nothing runs until "Run now" or the repeat
        WaitingForRepeat,       // the script ended with a repeat pending
        Ended,                  // the program ends
    };

    TScriptRun(platform::TCommandLine commandLine, TRunnerServices services,
               QObject* parent = nullptr);
    ~TScriptRun() override;

    // The first start, once the user can see the log: nothing when it has
    // started before or a repeat is waiting.
    void start();
    // The script's folder is made the current folder before the first run
    // reads its first line; a run that cannot enter it says so and halts.
    void runInScriptFolder() { enterScriptFolder_ = true; }
    // "Run now": the script again from its first line.
    void runNow();
    // The user clicked what the action button offers.
    void clickAction();
    // "Exit" and the signals: the run ends at once with this status.
    void exitWith(int exitCode);

    // Carries out one script line (without its line end).
    void Operation(std::string Line);

    // Every logged line is handed to each sink, in the order they were added.
    // A line logged in pieces reaches it whole at its end, unless the sink
    // `takesPieces`: then each piece reaches it as it comes, and the line is
    // never held for it.
    void addLogSink(std::function<void(const TLogLine&)> sink, bool takesPieces = false);

    TActivity activity() const;
    TClickOffer offer() const { return offer_; }
    int iconIndex() const { return iconIndex_; }
    bool hasEnded() const { return ended_; }
    // The script every run opens, absolute.
    const std::string& scriptPath() const { return scriptPath_; }
    int exitCode() const { return exitCode_; }
    platform::TTimer& pumpTimer() { return *pumpTimer_; }
    platform::TTimer& repeatTimer() { return *repeatTimer_; }

    // What a command may ask (TRunContext).
    const TRunnerServices& services() const override { return services_; }
    const platform::TCommandLine& commandLine() const override { return commandLine_; }
    TRunState& state() override { return state_; }
    const TRunState& state() const { return state_; }
    void log(std::string_view text) override;
    void logMarked(std::string_view mark, std::string_view text) {
        logPiece(mark, text, TLinePiece::Whole);
    }
    // A line that another line logs before its last piece ends there.
    void logPiece(std::string_view mark, std::string_view text, TLinePiece piece);
    void offerClick(TClickOffer offer) override;
    void haltRun() override;
    void haltOnIoError(int error) override;
    void closeWith(int exitCode) override;
    void scheduleRepeat(std::uint32_t interval) override;
    void setIcon(int imageIndex) override;
    void startConsoleBlock(const std::string& command) override;
    void holdRunNow(bool hold) override;
    void letEventsIn() override;
    void showProgress(const TWorkProgress& progress) override;

signals:
    // A run started: boxes and clicks of an earlier run are void.
    void runStarted();
    // The run stopped for good: nothing runs until "Run now" or the repeat.
    void halted();
    // The action button offers something else now (see offer()).
    void offerChanged();
    // The icon in the notification area shows another picture.
    void iconChanged(int imageIndex);
    // The script ended with a repeat pending: the run waits out of sight.
    void repeatWaitStarted();
    // The repeat time has passed: a run starts by itself, not at the user's
    // word, right after this.
    void repeatDue();
    // "Run now" or the repeat: the run comes back into sight.
    void runNowStarting();
    // The default script is missing: the user may associate scripts with
    // this program.
    void associationOffered();
    // A long command holds the user's input to the window, or lets it go.
    void holdingInput(bool held);
    // A long command has come further, or ended (kind None).
    void progressChanged(const TWorkProgress& progress);
    // The run is over; the program ends with `exitCode`.
    void ended(int exitCode);

private:
    void pumpTick();
    // Whether the pump may feed the next line now.
    bool mayFeed() const;
    // The pump stops while the run waits and starts afresh when it may go on.
    void holdPump();
    void resumePump();
    void beginRun();
    std::string defaultScript() const;
    bool enterScriptFolder();

    platform::TCommandLine commandLine_;
    TRunnerServices services_;
    TRunState state_;
    // The script as named at the start, made absolute then: every run opens
    // this file.
    std::string scriptPath_;
    struct TLogSink {
        std::function<void(const TLogLine&)> take;
        bool takesPieces;
    };
    // Ends the line whose pieces are logging with its last piece `text`.
    void endPiecedLine(std::string_view text);
    std::vector<TLogSink> logSinks_;
    bool wholeSinks_ = false;    // a sink takes lines only whole
    bool lineInPieces_ = false;  // a line's pieces are logging
    std::string piecedMark_;     // that line's mark
    TGrowingBytes piecedText_;   // and its text so far, for the sinks that take it whole
    TClickOffer offer_ = TClickOffer::None;
    int iconIndex_ = 0;
    int exitCode_ = 0;
    bool ended_ = false;
    bool halted_ = false;
    bool runNowHeld_ = false;
    bool runNowWaiting_ = false;
    bool enterScriptFolder_ = false;  // until it has been entered once
    bool pumpHeld_ = false;           // stopped by a wait, not by its owner
    std::unique_ptr<platform::TTimer> pumpTimer_;
    std::unique_ptr<platform::TTimer> repeatTimer_;
    // Last, so that it goes first: its program's last calls reach a whole run.
    std::unique_ptr<TConsoleBlock> consoleBlock_;
};
