// The desktop's notification server over the session bus.
#include "platform/DesktopNotice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QStringList>
#include <QVariantMap>

namespace platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
// Long enough for a server that starts on the first call, short enough
// that a hung one holds the program's end only briefly.
constexpr int kTimeoutMs = 3000;

QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

}  // namespace

TDesktopNotice::TDesktopNotice(QObject* parent) : QObject(parent) {}

TDesktopNotice::~TDesktopNotice() {
    // Too late for any other way of telling.
    unheard_ = nullptr;
    finishPending();
}

void TDesktopNotice::send(const QString& summary, const QString& body,
                          std::function<void()> unheard) {
    // The notice before is on its way still: this one follows it, so that
    // it replaces it.
    finishPending();
    summary_ = summary;
    body_ = body;
    unheard_ = std::move(unheard);
    // Without a window system there is no desktop to tell (the tests' own
    // platforms); the user's bus is left alone.
    const QString platform = QGuiApplication::platformName();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (platform == "offscreen" || platform == "minimal" || !bus.isConnected()) {
        if (unheard_) unheard_();
        return;
    }
    if (!listening_)
        listening_ = bus.connect(QString(), kPath, kInterface, "ActionInvoked", this,
                                 SLOT(actionInvoked(uint, QString)));
    await(new QDBusPendingCallWatcher(bus.asyncCall(call("GetCapabilities"), kTimeoutMs)),
          TStep::Capabilities);
}

void TDesktopNotice::await(QDBusPendingCallWatcher* watcher, TStep step) {
    pending_.reset(watcher);
    step_ = step;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        if (pending_.get() != watcher) return;
        // Gone once its signal is over, not inside it, and with this object
        // at the latest.
        watcher->setParent(this);
        watcher->deleteLater();
        answered(*pending_.release());
    });
}

void TDesktopNotice::finishPending() {
    while (pending_) {
        const std::unique_ptr<QDBusPendingCallWatcher> done = std::move(pending_);
        done->waitForFinished();
        answered(*done);
    }
}

void TDesktopNotice::answered(QDBusPendingCallWatcher& answer) {
    if (step_ == TStep::Capabilities)
        capabilitiesAnswered(answer);
    else
        notifyAnswered(answer);
}

void TDesktopNotice::capabilitiesAnswered(QDBusPendingCallWatcher& answer) {
    const QDBusPendingReply<QStringList> capabilities = answer;
    if (capabilities.isError()) {
        if (unheard_) unheard_();
        return;
    }
    // A server that reads markup would take "<" and "&" of a file name for
    // its own.
    const bool markup = capabilities.value().contains("body-markup");
    QDBusMessage notify = call("Notify");
    notify << QGuiApplication::applicationName() << shown_ << QStringLiteral("dialog-error")
           << summary_ << (markup ? body_.toHtmlEscaped() : body_)
           << QStringList{kDefaultAction, tr("Show")}
           << QVariantMap{{"desktop-entry", QGuiApplication::desktopFileName()},
                          {"urgency", QVariant::fromValue(uchar(2))}}
           << -1;
    await(new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(notify, kTimeoutMs)),
          TStep::Notify);
}

void TDesktopNotice::notifyAnswered(QDBusPendingCallWatcher& answer) {
    const QDBusPendingReply<uint> id = answer;
    if (id.isError()) {
        if (unheard_) unheard_();
        return;
    }
    shown_ = id.value();
}

void TDesktopNotice::actionInvoked(uint id, const QString& action) {
    if (shown_ != 0 && id == shown_ && action == kDefaultAction) emit clicked();
}

}  // namespace platform
