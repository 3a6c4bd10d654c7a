// A notification area of the StatusNotifier kind on the session bus, as
// desktop panels provide it: it owns org.kde.StatusNotifierWatcher, takes
// the items that register, and does to the item what a user's clicks on the
// panel do. It reads one command a line on standard input:
//   activate        a left click on the icon (the item's Activate)
//   menu LABEL      a click on the menu entry LABEL (the menu's "clicked")
// and answers each on standard output with "done" or "failed: …". It says
// "ready" once it owns the name, and "item SERVICE" for each item.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QStringList>

#include <cstdio>

#include "LineProtocol.h"

namespace {

// The id of the menu entry whose label is `label`, in a layout node
// (ia{sv}av) and the nodes below it; -1 when there is none.
int findEntry(const QDBusArgument& node, const QString& label) {
    int id = -1;
    QVariantMap properties;
    node.beginStructure();
    node >> id >> properties;
    int found = properties.value("label").toString().remove('_') == label ? id : -1;
    node.beginArray();
    while (!node.atEnd()) {
        QDBusVariant child;
        node >> child;
        const int below = findEntry(child.variant().value<QDBusArgument>(), label);
        if (found < 0) found = below;
    }
    node.endArray();
    node.endStructure();
    return found;
}

}  // namespace

class Watcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return items_; }

    void command(const QString& line) {
        if (items_.isEmpty()) return say("failed: no item");
        const QString item = items_.last();
        if (line == "activate") {
            QDBusMessage call = QDBusMessage::createMethodCall(
                item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate");
            call << 0 << 0;
            return answer(call);
        }
        if (line.startsWith("menu ")) {
            const QString label = line.mid(5);
            QDBusMessage layout = QDBusMessage::createMethodCall(
                item, "/MenuBar", "com.canonical.dbusmenu", "GetLayout");
            layout << 0 << -1 << QStringList();
            const QDBusMessage reply = QDBusConnection::sessionBus().call(layout);
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
                return say("failed: no menu");
            const int id = findEntry(reply.arguments()[1].value<QDBusArgument>(), label);
            if (id < 0) return say("failed: no entry " + label);
            QDBusMessage click =
                QDBusMessage::createMethodCall(item, "/MenuBar", "com.canonical.dbusmenu", "Event");
            click << id << QString("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
            return answer(click);
        }
        say("failed: unknown command " + line);
    }

public slots:
    void RegisterStatusNotifierItem(const QString& service) {
        // An item may give its path instead of its service; Qt gives the
        // service.
        const QString name = service.startsWith('/') ? message().service() : service;
        items_ << name;
        say("item " + name);
        emit StatusNotifierItemRegistered(name);
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    // Sends `call` and waits for its reply, as a host that calls its items
    // one at a time does: an item that calls the host back meanwhile waits
    // for it in turn, until the bus gives up on one of the two.
    static void answer(const QDBusMessage& call) {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
        if (reply.type() == QDBusMessage::ReplyMessage)
            say("done");
        else
            say("failed: " + reply.errorMessage());
    }
    QStringList items_;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "sni-host: no session bus\n");
        return 2;
    }
    Watcher watcher;
    if (!bus.registerObject("/StatusNotifierWatcher", &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService("org.kde.StatusNotifierWatcher")) {
        std::fprintf(stderr, "sni-host: cannot own org.kde.StatusNotifierWatcher\n");
        return 2;
    }
    say("ready");
    takeCommands(app, [&watcher](const QString& line) { watcher.command(line); });
    return app.exec();
}

#include "sni-host.moc"
