// POSIX signals turned into Qt signals on the main thread (self-pipe).
#pragma once

#include <QObject>
#include <memory>

#include "platform/Fd.h"

class QSocketNotifier;

namespace platform {

class TSignalWatcher : public QObject {
    Q_OBJECT
public:
    // Watches SIGINT, SIGTERM and SIGUSR1 and ignores SIGPIPE, for the life
    // of the object; only one may exist.
    explicit TSignalWatcher(QObject* parent = nullptr);
    // Holds the watched signals back until a watcher exists, which then
    // handles those that came meanwhile: a signal in the program's first
    // moments would otherwise end it. Call first thing, before any thread
    // starts, so that every thread holds them.
    static void holdSignals();
    ~TSignalWatcher() override;

signals:
    void raised(int signo);

private:
    void drain();
    TFd readEnd_, writeEnd_;  // the self-pipe
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace platform
