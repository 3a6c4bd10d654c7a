// TForm1: the window that shows a run. It builds its components from the
// design, draws what the run offers (the action button, the icon, the
// association button) and hands the user's clicks and menu items to the run.
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "platform/TrayIcon.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QShortcut;
class QToolButton;
class TColorMemo;
class TFindBar;
class THiddenRunNotice;
class TInputHold;
class TScriptRun;
struct TWorkProgress;

namespace platform {
class TPanel;
}  // namespace platform

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(TScriptRun& run, QWidget* parent = nullptr);
    ~TForm1() override;

    TScriptRun& run() const { return run_; }

    TColorMemo* logView() const { return logView_; }
    platform::TPanel* panel() const { return panel_; }
    QToolButton* actionButton() const { return actionButton_; }
    QLabel* picture() const { return picture_; }
    QPushButton* associateButton() const { return associateButton_; }
    QMenu* menu() const { return menu_; }
    QAction* runNowAction() const { return runNowAction_; }
    QMenu* iconMenu() const { return iconMenu_; }
    QAction* exitAction() const { return exitAction_; }
    const platform::TImageList& iconImages() const { return iconImages_; }
    platform::TTrayIcon* trayIcon() const { return trayIcon_; }
    // Below the log, hidden until Ctrl+F.
    TFindBar* findBar() const { return findBar_; }
    QAction* findAction() const { return findAction_; }
    QAction* saveLogAction() const { return saveLogAction_; }
    // In the panel, while a long command runs: how far it has come, and a
    // bar for a file whose copy takes long.
    QLabel* progressText() const { return progressText_; }
    QProgressBar* fileBar() const { return fileBar_; }

    // What tells the desktop of a run that fails unwatched.
    const THiddenRunNotice& hiddenRunNotice() const { return *notice_; }
    // Ctrl+S: the whole log to a file the user picks, with LF line ends.
    void saveLog();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildComponents();
    void buildIconMenu();
    void buildButtonKeys();
    void buildFindAndSave();
    void buildProgress();
    void showProgress(const TWorkProgress& progress);
    void pressButton();
    void showOffer();
    void showIcon(int imageIndex);
    void associateScripts();
    void holdInput(bool held);
    void showNoticedLine();

    TScriptRun& run_;
    TColorMemo* logView_;
    platform::TPanel* panel_;
    QToolButton* actionButton_;
    std::vector<QShortcut*> pressKeys_;  // Ctrl+Return, Ctrl+Enter: any offer
    QShortcut* stopKey_;                 // Esc: "Stop" only
    QLabel* picture_;
    QPushButton* associateButton_;
    QMenu* menu_;
    QAction* runNowAction_;
    QMenu* iconMenu_;
    QAction* exitAction_;
    platform::TImageList iconImages_;
    platform::TTrayIcon* trayIcon_;
    TFindBar* findBar_;
    QAction* findAction_;
    QAction* saveLogAction_;
    QLabel* progressText_;
    QProgressBar* fileBar_;
    std::unique_ptr<TInputHold> inputHold_;  // while a long command runs
    std::unique_ptr<THiddenRunNotice> notice_;
};
