// TGUI2Console: runs one console program at a time with its output
// captured, and hands what happens to its handlers on the main thread.
#pragma once

#include <QObject>
#include <memory>

#include "console/ConsoleTypes.h"

class TConsoleThread;
namespace platform {
class TWakeUp;
}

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

    // The settings, published as properties.
    std::string Application;
    TAppType AppType = TAppType::at32bit;
    std::string Environment;
    std::string Command;
    std::string HomeDirectory;
    std::string LogFile;
    bool AutoTerminate = false;
    TPipeSize PipeSize = TPipeSize::ps128k;
    TBufferSize BufferSize = TBufferSize::bs1k;
    TTimeOutDelay TimeOutDelay = 50;
    TThreadPriority Priority = TThreadPriority::tpNormal;
    const std::string& Prompt() const { return prompt_; }
    void setPrompt(const std::string& prompt);
    std::int32_t PromptLength() const { return std::int32_t(prompt_.size()); }

    TStartEvent OnStart;
    TSendLine OnLine;
    TPromptEvent OnPrompt;
    TTimeOut OnTimeOut;
    TPreTerminateEvent OnPreTerminate;
    TStatusEvent OnStatus;
    TError OnError;
    TDoneEvent OnDone;

private:
    TConsoleProperties properties() const;
    // The worker has a call for the main thread, or has ended.
    void workerWoke();
    // Ends the current worker (it must be stopped or done) and forgets it.
    void finishWorker();

    std::string prompt_;
    std::unique_ptr<TConsoleThread> worker_;
    platform::TWakeUp* wake_;  // a child
};
