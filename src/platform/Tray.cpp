// Tray icon over QSystemTrayIcon.
#include "platform/Tray.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

namespace platform {

// Wraps a tray icon that is made here only if a notification area exists now. Without one, the
// setters reach no icon and hiding falls back to minimising. The image list and index are kept
// either way, and a change to either goes through currentIcon().
TabfTrayIcon::TabfTrayIcon(QWidget* mainWindow, QObject* parent)
    : QObject(parent), mainWindow_(mainWindow) {
    if (QSystemTrayIcon::isSystemTrayAvailable()) icon_ = std::make_unique<QSystemTrayIcon>();
}

TabfTrayIcon::~TabfTrayIcon() = default;

void TabfTrayIcon::setHint(const QString& hint) {
    if (icon_) icon_->setToolTip(hint);
}

void TabfTrayIcon::setPopupMenu(QMenu* menu) {
    if (icon_) icon_->setContextMenu(menu);
}

void TabfTrayIcon::setImages(const TImageList* images) {
    // The list is borrowed, not copied, so it must outlive its use here.
    images_ = images;
    setImageIndex(imageIndex_);
}

void TabfTrayIcon::setImageIndex(int index) {
    imageIndex_ = index;
    if (icon_) icon_->setIcon(currentIcon());
}

QIcon TabfTrayIcon::currentIcon() const {
    // The sign test comes first because the cast would turn the initial -1 into a huge index.
    if (images_ && imageIndex_ >= 0 && std::size_t(imageIndex_) < images_->size())
        return (*images_)[std::size_t(imageIndex_)];
    return QApplication::windowIcon();
}

void TabfTrayIcon::setVisible(bool visible) {
    if (icon_) icon_->setVisible(visible);
}

void TabfTrayIcon::HideApplication() {
    if (icon_ && icon_->isVisible() && minimizeToTray_)
        mainWindow_->hide();
    else
        mainWindow_->showMinimized();
}

void TabfTrayIcon::ShowApplication() {
    mainWindow_->showNormal();
    mainWindow_->raise();
}

}  // namespace platform
