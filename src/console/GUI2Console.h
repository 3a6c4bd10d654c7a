// TGUI2Console: runs one console program at a time with its output
// captured, and hands what happens to its handlers on the main thread.
#pragma once

#include <QObject>
#include <memory>

#include "console/ConsoleSettings.h"

class TConsoleThread;
namespace platform {
class TFileLayer;
class TPosixFileSystem;
class TWakeUp;
}  // namespace platform

class TGUI2Console : public QObject {
public:
    explicit TGUI2Console(QObject* owner = nullptr);
    // Silences a running worker, stops it and waits for it to end, carrying
    // out its pending calls meanwhile (without handlers): no handler runs
    // after this, and the program is ended.
    ~TGUI2Console() override;

    // Starts a run from a copy of the settings and handlers as they are now.
    // While a worker runs that was not stopped, the start is refused with
    // OnError "Process Already Running" (also from inside OnDone). A worker
    // that was stopped, or whose OnDone has returned, is waited for, its
    // last calls carried out, and the new run starts.
    void Start();
    // Asks the running worker to end its run; nothing without one.
    void Stop();
    // A worker exists: from Start until the notification after its OnDone.
    bool Running() const { return worker_ != nullptr; }
    // A worker exists and was asked to stop.
    bool Stopping() const;
    // Waits until the current worker, if any, has ended, carrying out its
    // calls (with their handlers) meanwhile.
    void WaitForEnd();

    // The settings and the handlers of the next run; a run keeps the copy
    // it was started with, so changes made while it runs reach the next one.
    TConsoleProperties& properties() { return properties_; }
    const TConsoleProperties& properties() const { return properties_; }
    TConsoleHandlers& handlers() { return handlers_; }
    const TConsoleHandlers& handlers() const { return handlers_; }
    // The files a program and its arguments are found in, at each Start;
    // the real file system until one is set. It must outlive the component.
    void setFiles(platform::TFileLayer& files) { files_ = &files; }

private:
    // The worker has a call for the main thread, or has ended.
    void workerWoke();
    // Ends the current worker (it must be stopped or done) and forgets it.
    void finishWorker();

    TConsoleProperties properties_;
    TConsoleHandlers handlers_;
    std::unique_ptr<platform::TPosixFileSystem> disk_;  // the default files
    std::unique_ptr<platform::TFileLayer> ownFiles_;
    platform::TFileLayer* files_;
    std::unique_ptr<TConsoleThread> worker_;
    platform::TWakeUp* wake_;  // a child
};
