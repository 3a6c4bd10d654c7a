// Terminal mode: the terminal as the user of a run. Log lines go to standard
// output, what the action button offers is clicked by a line of standard
// input, and a run that halts with no repeat pending ends the program with
// status 1.
#pragma once

#include <QObject>
#include <functional>
#include <string>

#include "platform/StdinLines.h"

class TScriptRun;
struct TWorkProgress;

namespace platform {
class TOutputStream;
}  // namespace platform

class TTerminalMode : public QObject {
    Q_OBJECT
public:
    // Turns a log line into what the terminal shows (colours); identity when unset.
    using Painter = std::function<std::string(std::string_view)>;

    // `prompts` gets the prompt of a click that standard input, a terminal,
    // is asked for. With `timeStamps` each line starts with the local time
    // by the run's clock and a blank, before its colours. `progress`, when
    // given, gets a long command's progress as one line rewritten in place
    // (a carriage return, the text, the erase to the line's end), erased
    // again before the next log line or prompt: never a byte of `output`.
    TTerminalMode(TScriptRun& run, platform::TStdinLines& input, platform::TOutputStream& output,
                  platform::TOutputStream& prompts, Painter painter = {}, bool timeStamps = false,
                  platform::TOutputStream* progress = nullptr);

private:
    void showProgress(const TWorkProgress& progress);
    void eraseProgress();
    void offerClick();
    void forgetClick();
    void runHalted();

    TScriptRun& run_;
    platform::TStdinLines& input_;
    platform::TOutputStream& output_;
    platform::TOutputStream& prompts_;
    Painter painter_;
    bool timeStamps_;
    platform::TOutputStream* progress_;
    bool progressShown_ = false;               // the progress line is on the terminal now
    platform::TStdinLines::Ticket click_ = 0;  // 0: no click asked for
};
