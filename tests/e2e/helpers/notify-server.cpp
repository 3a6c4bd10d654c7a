// A desktop's notification server on the session bus, as notification
// daemons provide it: it owns org.freedesktop.Notifications, offers actions,
// and tells of each notice it is sent, one line on standard output:
//   notify ID REPLACES SUMMARY|BODY|ACTION,ACTION…
// after "ready" once it owns the name. It reads one command a line on
// standard input:
//   click ID        the user clicks notice ID (ActionInvoked with "default")
// and answers "done".
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

#include "LineProtocol.h"

namespace {

const char kPath[] = "/org/freedesktop/Notifications";
const char kInterface[] = "org.freedesktop.Notifications";

}  // namespace

class Server : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    void command(const QString& line) {
        if (line.startsWith("click ")) {
            QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, "ActionInvoked");
            signal << line.mid(6).toUInt() << QString("default");
            QDBusConnection::sessionBus().send(signal);
            return say("done");
        }
        say("failed: unknown command " + line);
    }

public slots:
    QStringList GetCapabilities() { return {"actions", "body"}; }
    uint Notify(const QString&, uint replaces, const QString&, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap&, int) {
        const uint id = replaces != 0 ? replaces : ++last_;
        say(QString("notify %1 %2 %3|%4|%5")
                .arg(id)
                .arg(replaces)
                .arg(summary, body, actions.join(',')));
        return id;
    }
    void CloseNotification(uint) {}
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = "pimbrel-tests";
        version = "1";
        specVersion = "1.2";
        return "notify-server";
    }

signals:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString& action);

private:
    uint last_ = 0;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "notify-server: no session bus\n");
        return 2;
    }
    Server server;
    if (!bus.registerObject(kPath, &server,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) ||
        !bus.registerService("org.freedesktop.Notifications")) {
        std::fprintf(stderr, "notify-server: cannot own org.freedesktop.Notifications\n");
        return 2;
    }
    say("ready");
    takeCommands(app, [&server](const QString& line) { server.command(line); });
    return app.exec();
}

#include "notify-server.moc"
