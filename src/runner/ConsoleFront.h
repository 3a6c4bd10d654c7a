// Console mode: the same TForm1, with the terminal as the user. Log lines go
// to standard output, clicks on Button1 come from standard input, and a run
// that halts with no repeat pending ends the program with status 1.
#pragma once

#include <QObject>
#include <functional>
#include <string>

class TForm1;

namespace platform {
class TOutputStream;
class TStdinLines;
}  // namespace platform

class TConsoleFront : public QObject {
    Q_OBJECT
public:
    // Turns a log line into what the terminal shows (colours); identity when unset.
    using Painter = std::function<std::string(std::string_view)>;

    TConsoleFront(TForm1& form, platform::TStdinLines& input, platform::TOutputStream& output,
                  Painter painter = {});

private:
    void offerClick();
    void runHalted();

    TForm1& form_;
    platform::TStdinLines& input_;
    platform::TOutputStream& output_;
    Painter painter_;
    bool clickPending_ = false;
};
