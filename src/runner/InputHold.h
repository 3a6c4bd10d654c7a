// Holds back the user's input to one window while a long command runs. The
// tray icon and its menu are other windows: their "Exit" works, and their
// "Run now" waits for the run.
#pragma once

#include <QObject>

class QWidget;

class TInputHold : public QObject {
public:
    // Filters the whole application's events until it is destroyed.
    explicit TInputHold(const QWidget& window);
    ~TInputHold() override;
    TInputHold(const TInputHold&) = delete;
    TInputHold& operator=(const TInputHold&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const QWidget& window_;
};
