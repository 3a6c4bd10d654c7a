// A command that runs for long within one line, such as a copy of many
// files: the log stays painted meanwhile and "Exit" takes effect between its
// steps; everything else waits until the line is done, as the timers do.
#pragma once

#include <QObject>
#include <chrono>

class TForm1;

class TLongCommand {
public:
    explicit TLongCommand(TForm1& form);
    ~TLongCommand();
    TLongCommand(const TLongCommand&) = delete;
    TLongCommand& operator=(const TLongCommand&) = delete;

    // Between two steps, and between the pieces of a large one: at most every
    // 100 ms the window paints and "Exit" (the menu, a signal, closing the
    // window) gets in. False once the window has closed: the command stops
    // here.
    bool keepShowing();

private:
    // Holds back the user's input to the window. The tray icon and its menu
    // are other windows: their "Exit" works, and their "Run now" waits.
    class TInputHold : public QObject {
    public:
        explicit TInputHold(const TForm1& form) : form_(form) {}
        bool eventFilter(QObject* watched, QEvent* event) override;

    private:
        const TForm1& form_;
    };

    TForm1& form_;
    const unsigned run_;
    TInputHold hold_;
    std::chrono::steady_clock::time_point nextShow_;
};
