// Tray icon over QSystemTrayIcon.
#include "platform/TrayIcon.h"

#include "platform/DesktopNotice.h"
#include "platform/TrayWatch.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QEvent>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <QWindowStateChangeEvent>

namespace platform {
namespace {

// A 16 x 16 picture at the sizes tray hosts use: twice the size copied
// pixel for pixel, the sizes between smoothed.
QIcon atEverySize(const QIcon& small) {
    const QPixmap base = small.pixmap(16, 16);
    if (base.isNull()) return small;
    QIcon icon;
    icon.addPixmap(base);
    for (int size : {22, 24, 32}) {
        const Qt::TransformationMode mode =
            size % 16 == 0 ? Qt::FastTransformation : Qt::SmoothTransformation;
        icon.addPixmap(base.scaled(size, size, Qt::IgnoreAspectRatio, mode));
    }
    return icon;
}

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// Qt puts its tray icon in a StatusNotifier host when the session bus has a
// watcher for such items, else in an XEmbed tray; it decides at its first
// look for a notification area, and so do we.
bool statusNotifierHostOnBus() {
    // Without a window system Qt looks for no tray, and the bus is left alone.
    const QString platform = QGuiApplication::platformName();
    if (platform == "offscreen" || platform == "minimal") return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    return bus.interface()->isServiceRegistered(kWatcherService).value();
}

}  // namespace

TTrayIcon::TTrayIcon(QWidget* mainWindow, QObject* parent)
    : QObject(parent), mainWindow_(mainWindow), notice_(new TDesktopNotice(this)) {
    mainWindow_->installEventFilter(this);
    connect(notice_, &TDesktopNotice::clicked, this, &TTrayIcon::messageClicked);
    if (statusNotifierHostOnBus()) {
        clickIsDoubleClick_ = true;
        hostOnBus_ = true;
        hostWatch_ = new QDBusServiceWatcher(
            kWatcherService, QDBusConnection::sessionBus(),
            QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration,
            this);
        connect(hostWatch_, &QDBusServiceWatcher::serviceRegistered, this,
                [this] { hostOnBus_ = true; });
        connect(hostWatch_, &QDBusServiceWatcher::serviceUnregistered, this,
                [this] { hostOnBus_ = false; });
    }
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        makeIcon();
        return;
    }
    lookForTray_ = std::make_unique<TTrayWatch>(this);
    // Queued: the watch is gone once the icon is made, not inside its signal.
    connect(
        lookForTray_.get(), &TTrayWatch::trayAppeared, this,
        [this] {
            if (QSystemTrayIcon::isSystemTrayAvailable()) makeIcon();
        },
        Qt::QueuedConnection);
}

TTrayIcon::~TTrayIcon() = default;

void TTrayIcon::makeIcon() {
    lookForTray_.reset();
    if (icon_) return;
    icon_ = std::make_unique<QSystemTrayIcon>();
    icon_->setToolTip(hint_);
    icon_->setContextMenu(menu_);
    icon_->setIcon(currentIcon());
    connect(icon_.get(), &QSystemTrayIcon::activated, this, &TTrayIcon::activate);
    connect(icon_.get(), &QSystemTrayIcon::messageClicked, this, &TTrayIcon::messageClicked);
    icon_->setVisible(visible_);
}

void TTrayIcon::setHint(const QString& hint) {
    hint_ = hint;
    if (icon_) icon_->setToolTip(hint);
}

void TTrayIcon::setPopupMenu(QMenu* menu) {
    menu_ = menu;
    if (icon_) icon_->setContextMenu(menu);
}

void TTrayIcon::setImages(const TImageList* images) {
    images_ = images;
    sized_.clear();
    if (images_)
        for (const QIcon& image : *images_) sized_.push_back(atEverySize(image));
    setImageIndex(imageIndex_);
}

void TTrayIcon::setImageIndex(int index) {
    imageIndex_ = index;
    if (icon_) icon_->setIcon(currentIcon());
}

QIcon TTrayIcon::currentIcon() const {
    if (imageIndex_ >= 0 && std::size_t(imageIndex_) < sized_.size())
        return sized_[std::size_t(imageIndex_)];
    return QApplication::windowIcon();
}

void TTrayIcon::setVisible(bool visible) {
    visible_ = visible;
    if (icon_) icon_->setVisible(visible);
}

bool TTrayIcon::inTray() const {
    if (!icon_ || !icon_->isVisible()) return false;
    return hostWatch_ ? hostOnBus_ : QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::HideApplication() {
    if (inTray())
        mainWindow_->hide();
    else
        mainWindow_->showMinimized();
}

void TTrayIcon::ShowApplication() {
    mainWindow_->showNormal();
    mainWindow_->raise();
    mainWindow_->activateWindow();
}

void TTrayIcon::activate(QSystemTrayIcon::ActivationReason reason) {
    const bool toggles = reason == QSystemTrayIcon::DoubleClick ||
                         (reason == QSystemTrayIcon::Trigger && clickIsDoubleClick_);
    if (toggles) {
        if (mainWindow_->isVisible() && !mainWindow_->isMinimized())
            HideApplication();
        else
            ShowApplication();
    } else if (reason == QSystemTrayIcon::Context && mainWindow_->isVisible()) {
        mainWindow_->raise();
        mainWindow_->activateWindow();
    }
}

void TTrayIcon::showMessage(const QString& title, const QString& text) {
    notice_->send(title, text, [this, title, text] {
        if (icon_ && icon_->isVisible()) icon_->showMessage(title, text, QSystemTrayIcon::Critical);
    });
}

bool TTrayIcon::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mainWindow_ && event->type() == QEvent::WindowStateChange && minimizeToTray_ &&
        mainWindow_->isMinimized() && inTray()) {
        // After the window manager's change has been taken in: hiding
        // inside it would be undone. The window keeps its minimised state
        // while hidden, since clearing it maps the window again (an empty
        // frame that nothing paints); ShowApplication clears it.
        QTimer::singleShot(0, this, [this] {
            if (mainWindow_->isMinimized()) mainWindow_->hide();
        });
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace platform
