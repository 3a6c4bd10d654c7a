// A notification on the desktop, through the notification server of the
// session bus (org.freedesktop.Notifications), which every desktop's tray
// kind shares: Qt's own tray messages reach that server only beside a
// StatusNotifier host, and carry a click only as a "critical" box.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QDBusPendingCallWatcher;

namespace platform {

class TDesktopNotice : public QObject {
    Q_OBJECT
public:
    explicit TDesktopNotice(QObject* parent = nullptr);
    // A notice still on its way is waited for (a few seconds at most): the
    // one sent as the program ends is the one that says why.
    ~TDesktopNotice() override;

    // Shows `summary` and `body` as plain text, replacing the notice sent
    // before. `unheard` is called when no notification server takes it (no
    // session bus, or no server on it). Never waits for the server.
    void send(const QString& summary, const QString& body, std::function<void()> unheard);

signals:
    // The user clicked the notice (its default action), where the server
    // offers actions.
    void clicked();

private slots:
    void actionInvoked(uint id, const QString& action);

private:
    // The steps of one notice: the server's capabilities (whether the body
    // is read as markup), then the notice itself.
    enum class TStep { Capabilities, Notify };
    void await(QDBusPendingCallWatcher* call, TStep step);
    void answered(QDBusPendingCallWatcher& call);
    void capabilitiesAnswered(QDBusPendingCallWatcher& call);
    void notifyAnswered(QDBusPendingCallWatcher& call);
    // Waits out the step under way, and the step it leads to.
    void finishPending();

    QString summary_;
    QString body_;
    std::function<void()> unheard_;
    std::unique_ptr<QDBusPendingCallWatcher> pending_;
    TStep step_ = TStep::Capabilities;
    uint shown_ = 0;  // the server's id of the notice on screen; 0 before one
    bool listening_ = false;
};

}  // namespace platform
