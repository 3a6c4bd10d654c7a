// TTrayWatch over the X connection Qt holds and the session bus.
#include "platform/TrayWatch.h"

#include <QGuiApplication>
#include <cstdlib>
#include <string>

#ifdef PIMBREL_HAVE_XCB
#include <xcb/xcb.h>
#endif
#ifdef PIMBREL_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#endif

namespace platform {

// Listens for a notification area on two independent paths, the X display and the session bus, and
// turns a sign from either into trayAppeared(). A path that can't be set up is left out, and the
// other still works. On X, the constructor gathers the atoms and then installs the event filter
// that compares incoming messages with them.
TTrayWatch::TTrayWatch(QObject* parent) : QObject(parent) {
    watchX();
    watchBus();
}

TTrayWatch::~TTrayWatch() {
    // A nonzero atom also records that the filter was installed. The application object may
    // already be gone by now.
    if (managerAtom_ != 0 && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TTrayWatch::watching() const {
    return managerAtom_ != 0 || bus_ != nullptr;
}

void TTrayWatch::watchX() {
#ifdef PIMBREL_HAVE_XCB
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return;
    auto intern = [c](const std::string& name) -> xcb_atom_t {
        // The 0 asks the server to create a missing atom, so the names match even if no tray host
        // has used them yet. Each call waits for its reply, which the caller must free.
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.c_str()), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    };
    const xcb_atom_t manager = intern("MANAGER");
    if (manager == XCB_ATOM_NONE) return;
    int screen = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it)) {
        const xcb_window_t root = it.data->root;
        traySelections_.push_back(intern("_NET_SYSTEM_TRAY_S" + std::to_string(screen++)));
        // A tray host announces itself to the clients that listen for the
        // root's structure; added to what Qt listens for, never in its place.
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr);
        // Setting a mask replaces this client's previous one, so the current bits are carried
        // over.
        const std::uint32_t mask =
            (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        std::free(attributes);
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    }
    // The mask changes may still sit in the output buffer; without this they could reach the
    // server late.
    xcb_flush(c);
    managerAtom_ = manager;
    QCoreApplication::instance()->installNativeEventFilter(this);
#endif
}

void TTrayWatch::watchBus() {
#ifdef PIMBREL_HAVE_DBUS
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) return;
    bus_ =
        std::make_unique<QDBusServiceWatcher>(QStringLiteral("org.kde.StatusNotifierWatcher"),
                                              session, QDBusServiceWatcher::WatchForRegistration);
    connect(bus_.get(), &QDBusServiceWatcher::serviceRegistered, this, &TTrayWatch::trayAppeared);
#endif
}

bool TTrayWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
#ifdef PIMBREL_HAVE_XCB
    if (managerAtom_ == 0 || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client: 161 & 0x7f gives 33, a client message.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    if (client->type != managerAtom_ || client->format != 32) return false;
    // The second data word names the selection taken, so managers of other selections are ignored.
    for (std::uint32_t selection : traySelections_)
        if (client->data.data32[1] == selection) emit trayAppeared();
#else
    (void)eventType;
    (void)message;
#endif
    return false;  // Qt's own tray tracking sees it too
}

}  // namespace platform
