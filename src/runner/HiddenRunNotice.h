// THiddenRunNotice: tells the desktop once when a run that nobody watches
// fails, so that a job repeated out of sight in the tray does not fail
// unseen. A run is out of sight while its window is hidden or minimised,
// and for the whole of a run that the repeat started out of the tray: that
// window comes up by itself, with no one at it. A failure is the run's
// first error line logged out of sight, or its halt; a COPY that ends the
// program logs its error line first.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

class TScriptRun;
struct TLogLine;

class THiddenRunNotice : public QObject {
    Q_OBJECT
public:
    // What the notice needs of the window that shows the run.
    struct TWindow {
        std::function<bool()> outOfSight;           // hidden or minimised now
        std::function<std::int64_t()> lastLogLine;  // the log's newest line
        std::function<void(const QString& title, const QString& text)> notify;
    };

    // Made once the window shows the run's lines: each error line is in
    // the window's log when the notice hears of it.
    THiddenRunNotice(TScriptRun& run, TWindow window, QObject* parent = nullptr);

    // The log line the last notice told of; -1 before one was sent.
    std::int64_t noticedLine() const { return noticedLine_; }

private:
    bool unwatched() const { return startedOutOfSight_ || window_.outOfSight(); }
    void logged(const TLogLine& line);
    void halted();
    void tell(const std::string& text, std::int64_t line);

    TScriptRun& run_;
    TWindow window_;
    bool repeatOutOfSight_ = false;  // the repeat came while no one saw the window
    bool startedOutOfSight_ = false;
    bool told_ = false;  // this run's notice has gone out
    std::string lastError_;
    std::int64_t lastErrorLine_ = -1;
    std::int64_t noticedLine_ = -1;
};
