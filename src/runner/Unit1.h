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
#include "platform/TextFile.h"
#include "platform/Tray.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class TColorMemo;

namespace platform {
class TDialogs;
class TPanel;
class TTimer;
}  // namespace platform

// Letters a to z to upper case; every other byte stays.
std::string upstr(std::string S);
// The position (from 1) of the N-th C in S, 0 when S ends first.
int npos(char C, const std::string& S, int N);
// S with every %NAME% replaced by the variable's value.
std::string expand(std::string S);
// A part of today's local date: W, D, M or Y; "" for another letter.
std::string datepart(char L, bool Long);

class TForm1 : public QWidget {
    Q_OBJECT
public:
    TForm1(platform::TCommandLine commandLine, platform::TDialogs& dialogs,
           QWidget* parent = nullptr);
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

    // Closes the window; the program then ends with this status.
    void closeWith(int exitCode);
    int exitCode() const { return exitCode_; }

    bool Ready() const { return Ready_; }
    bool Waiting() const { return Waiting_; }
    bool Finished() const { return Finished_; }
    bool StartPending() const { return StartPending_; }
    const platform::TCommandLine& commandLine() const { return commandLine_; }

    TColorMemo* Memo1;
    platform::TPanel* Panel1;
    QToolButton* Button1;
    QLabel* Image1;
    QPushButton* regbutt1;
    platform::TTimer* Timer1;
    platform::TTimer* Timer2;
    QMenu* PopupMenu1;
    QAction* Runnow1;
    QMenu* Icon1;
    QAction* Exit1;
    platform::TImageList ImageList1;
    platform::TabfTrayIcon* Tray1;

signals:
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

    void setupComponents();
    void setupIconMenu();
    void showTrayIcon();                   // the window and the application take Tray1's icon
    void setButton1(const char* caption);  // enabled, with a caption
    void haltRun();

    // Commands: each gets the command word and the rest of the line; false
    // ends the line at once with Ready clear.
    bool cmdIf(std::string& word, std::string& rest);
    bool cmdAsk(std::string& word, std::string& rest);
    bool cmdInput(std::string& word, std::string& rest);
    bool cmdGoto(std::string& word, std::string& rest);
    bool cmdLabel(std::string& word, std::string& rest);
    bool cmdPause(std::string& word, std::string& rest);
    bool cmdRepeat(std::string& word, std::string& rest);
    bool cmdIcon(std::string& word, std::string& rest);
    bool cmdSet(std::string& word, std::string& rest);
    bool cmdHelp(std::string& word, std::string& rest);
    bool cmdShow(std::string& word, std::string& rest);
    bool cmdSay(std::string& word, std::string& rest);
    bool cmdQuit(std::string& word, std::string& rest);
    friend struct TCommandTable;

    platform::TCommandLine commandLine_;
    platform::TDialogs& dialogs_;
    std::vector<std::function<void(std::string_view)>> logSinks_;
    int exitCode_ = 0;
    bool closing_ = false;
    // Counts the starts of runs (and the close): a line whose modal box
    // outlived its run sees the count change and is abandoned.
    unsigned runId_ = 0;

    bool Waiting_ = false;
    bool Finished_ = false;
    bool Ready_ = false;
    bool StartPending_ = false;
    platform::TTextFile ScriptFile;
};

// The interval REPEAT gives Timer2: minutes times 60 000 in 32 bits, taken
// as unsigned milliseconds.
std::uint32_t repeatInterval(const std::string& minutes);
// The image of Tray1's image list that ICON selects for an upper-cased name.
int iconIndex(const std::string& color);

// Cuts the next ";"-closed field off `rest`: empty, with `rest` unchanged,
// when no ";" is left.
std::string cutField(std::string& rest);
