// RUNDOS's console block: a program whose output goes to the log between
// "<: DOS Console" and "DOS Console :>", and the wait on the pump it holds
// until the program ends or is stopped.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <vector>

class TGUI2Console;
struct TWorkProgress;

namespace platform {
class TClock;
class TEnvironment;
class TFileLayer;
class TTimer;
}  // namespace platform

// Where a logged text stands in its line: the whole line, a piece that the
// line goes on after, or the last piece of a line whose pieces came before.
enum class TLinePiece : std::uint8_t { Whole, Piece, Last };

class TConsoleBlock {
public:
    using TLog =
        std::function<void(std::string_view mark, std::string_view text, TLinePiece piece)>;
    using TShowProgress = std::function<void(const TWorkProgress&)>;
    // `log` takes the block's lines, the program's with their mark apart, a line of megabytes in
    // pieces as it comes; `released` is called when
    // the block that holds the wait ends by itself. A program is found in `files` and gets
    // `environment`'s variables as they are at its start. While a program runs, `progress` hears
    // how long it has run by `clock`, in steps of ten seconds, and how many lines it has written
    // (a second after they came), and
    // once more, with nothing to show, at its end.
    TConsoleBlock(TLog log, std::function<void()> released, platform::TFileLayer& files,
                  const platform::TEnvironment& environment, const platform::TClock& clock,
                  TShowProgress progress);
    ~TConsoleBlock();
    TConsoleBlock(const TConsoleBlock&) = delete;
    TConsoleBlock& operator=(const TConsoleBlock&) = delete;

    // Asked at each start whether anyone shows the progress at all.
    void showProgressOnlyWhen(std::function<bool()> wanted) { progressWanted_ = std::move(wanted); }

    // Opens a block for `command` and starts it; the block holds the wait.
    void start(const std::string& command);
    // Stops the running program; its block no longer holds the wait, and
    // its closing line still comes.
    void stop();
    // A block holds the wait: its program runs and was not stopped.
    bool holdsWait() const { return waitingBlock_ != 0; }
    // A program runs, stopped or not.
    bool programRunning() const;
    // Waits for a program that still runs to write its closing line.
    void waitForEnd();

    TGUI2Console& console() { return *console_; }

private:
    void done(unsigned block);
    void showProgress();

    TLog log_;
    std::function<void()> released_;
    const platform::TEnvironment& environment_;
    unsigned blocks_ = 0;        // blocks opened so far
    unsigned waitingBlock_ = 0;  // the block whose end ends the wait; 0 for none
    const platform::TClock& clock_;
    TShowProgress progress_;
    std::function<bool()> progressWanted_;
    std::unique_ptr<platform::TTimer> progressTimer_;  // runs while a program does
    std::chrono::milliseconds started_{0};             // by clock_.monotonic()
    std::uint64_t lines_ = 0;                          // of the program running now
    std::uint64_t linesShown_ = 0;                     // at the last show
    bool lineInPieces_ = false;                        // a piece of the program's line went
    // Last, so that it goes first: its worker's last calls reach a whole block.
    std::unique_ptr<TGUI2Console> console_;
};
