// The main window: the runner's state, its components and their handlers,
// and the string routines the commands share.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CommandLine.h"
#include "platform/Tray.h"
#include "runner/RunState.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class TColorMemo;
class TGUI2Console;

namespace platform {
class TClock;
class TDialogs;
class TEnvironment;
class TFileLayer;
class TPanel;
class TTimer;
}  // namespace platform

// Letters a to z to upper case; every other byte stays.
std::string upstr(std::string S);
// S with every %NAME% replaced by the variable's value in `environment`.
std::string expand(std::string S, const platform::TEnvironment& environment);
// A part of `clock`'s local date: W, D, M or Y; "" for another letter.
std::string datepart(char L, bool Long, const platform::TClock& clock);

// What the runner reaches of the system besides the window: the boxes it
// asks with, the variables, the date, the files.
struct TRunnerServices {
    platform::TDialogs& dialogs;
    platform::TEnvironment& environment;
    const platform::TClock& clock;
    platform::TFileLayer& files;
};

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // What the form is doing, for the terminal and the signals that act on it.
    enum class TActivity {
        Idle,                   // created, not yet shown
        Running,                // a run goes on line by line
        WaitingForClick,        // Button1 reads "Continue", "Close" or "Ok"
        RunningConsoleProgram,  // Button1 reads "Stop"
        Halted,                 // nothing runs until "Run now" or the repeat
        WaitingForRepeat,       // the script ended with a repeat pending
        Ended,                  // the window closed
    };

    TForm1(platform::TCommandLine commandLine, TRunnerServices services, QWidget* parent = nullptr);
    ~TForm1() override;

    // Carries out one script line (without its line end).
    void Operation(std::string Line);
    // Logs the 23 lines of the quick help.
    void help();
    // Text to a 32-bit integer, stopping at the first character that does not fit.
    static std::int32_t vals(const std::string& S);
    // The position (from 1) of the last C in S, 0 when there is none.
    static int rpos(const std::string& S, char C);

    // Appends a line to the log; the log is never cleared.
    void log(std::string_view text);
    // Every logged line is handed to each sink as well (terminal, --log file).
    void addLogSink(std::function<void(std::string_view)> sink);

    TActivity activity() const;
    TRunState& state() { return state_; }
    const TRunState& state() const { return state_; }
    const platform::TCommandLine& commandLine() const { return commandLine_; }
    const TRunnerServices& services() const { return services_; }

    // Button1 enabled with a caption the user may click.
    void offerButton1(const char* caption);
    // The run stops for good at this line: "Script halt".
    void haltRun();
    // A file operation failed in a way no script line tests for: an error
    // box with the failure, then the run stops at this line with no more
    // log lines.
    void haltOnIoError(int error);
    // A normal end (the script's end, QUIT, "Close"): a stopped console
    // program's closing line is waited for, then the window closes and the
    // program ends with this status.
    void closeWith(int exitCode);
    // "Exit" and the signals: the window closes at once.
    void exitWith(int exitCode);
    // RUNDOS: the console block opened for the program just started holds
    // the wait (Waiting) until its Console1Done or "Stop".
    void startConsoleBlock(const std::string& command);
    int exitCode() const { return exitCode_; }
    // While held, "Run now" and the repeat wait, and start once it is let go.
    void holdRunNow(bool hold);
    // The window and the application take Tray1's current icon.
    void showTrayIcon();
    // Counts the starts of runs (and the close): a line whose modal box
    // outlived its run sees the count change and does nothing more.
    unsigned runId() const { return runId_; }

    TColorMemo* Memo1;
    platform::TPanel* Panel1;
    QToolButton* Button1;
    QLabel* Image1;
    QPushButton* regbutt1;
    platform::TTimer* Timer1;
    platform::TTimer* Timer2;
    TGUI2Console* Console1;
    QMenu* PopupMenu1;
    QAction* Runnow1;
    QMenu* Icon1;
    QAction* Exit1;
    platform::TImageList ImageList1;
    platform::TabfTrayIcon* Tray1;

signals:
    // A run started: boxes and clicks of an earlier run are void.
    void runStarted();
    // The run stopped for good: nothing runs until "Run now" or Timer2.
    void halted();
    // Button1 was enabled with a caption the user may click.
    void button1Offered();
    // The window closed; the program ends with `exitCode`.
    void closed(int exitCode);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Handlers, connected in the constructor.
    void FormCreate();
    void FormShow();
    void Timer1Timer();
    void Timer2Timer();
    void Runnow1Click();
    void Exit1Click();
    void Button12Click();
    void Button1MouseDown();
    void Button1MouseUp();
    void regbutt1Click();
    void MenuColor(QAction* Sender);
    void Console1Line(const std::string& Line);
    void Console1Done(unsigned block);
    // The running console program is stopped, and its block no longer holds
    // the wait: its closing line still comes.
    void stopConsole();

    void setupComponents();
    void setupIconMenu();
    void startRun();
    std::string defaultScript() const;
    // Tells the user once per run that the script's lines end in LF alone.
    void noteLfLineEnds();

    platform::TCommandLine commandLine_;
    TRunnerServices services_;
    TRunState state_;
    // The script as named at the start, made absolute then: every run opens
    // this file.
    std::string scriptPath_;
    std::vector<std::function<void(std::string_view)>> logSinks_;
    int exitCode_ = 0;
    bool closing_ = false;
    bool halted_ = false;
    bool runNowHeld_ = false;
    unsigned consoleBlocks_ = 0;  // RUNDOS blocks opened so far
    unsigned waitingBlock_ = 0;   // the block whose end ends Waiting; 0 for none
    bool runNowWaiting_ = false;
    unsigned runId_ = 0;
};

// The interval REPEAT gives Timer2: minutes times 60 000 in 32 bits, taken
// as unsigned milliseconds.
std::uint32_t repeatInterval(const std::string& minutes);
// The image of Tray1's image list that ICON selects for an upper-cased name.
int iconIndex(const std::string& color);
