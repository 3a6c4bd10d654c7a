// The icon in the notification area and the two calls the runner makes of it.
// Where the desktop has no notification area the main window minimises
// instead of hiding, and the same menu opens from the window; a notification
// area that appears later (a panel that loads after the program) gets the
// icon then.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <memory>
#include <vector>

class QDBusServiceWatcher;
class QMenu;
class QWidget;

namespace platform {

class TDesktopNotice;
class TTrayWatch;

using TImageList = std::vector<QIcon>;

class TTrayIcon : public QObject {
    Q_OBJECT
public:
    TTrayIcon(QWidget* mainWindow, QObject* parent);
    ~TTrayIcon() override;

    void setHint(const QString& hint);
    void setPopupMenu(QMenu* menu);
    // The pictures as the list holds them (16 x 16); the tray and the
    // windows get each at 22, 24 and 32 pixels too, which tray hosts ask
    // for and would otherwise blur.
    void setImages(const TImageList* images);
    int ImageIndex() const { return imageIndex_; }
    void setImageIndex(int index);
    // The picture now shown, at every size.
    QIcon currentIcon() const;
    void setMinimizeToTray(bool on) { minimizeToTray_ = on; }
    void setVisible(bool visible);
    // Whether the icon is in a notification area now.
    bool inTray() const;

    // Hides the main window (and so its taskbar entry); the icon stays.
    // Without a notification area the window is minimised instead.
    void HideApplication();
    // Shows the main window in its normal state again.
    void ShowApplication();
    // What the icon does when the user acts on it: a double click hides or
    // shows the window, the context click brings it forward before the menu.
    // A host that sends one activation for a click and never a double click
    // gets the double click's effect from that activation.
    void activate(QSystemTrayIcon::ActivationReason reason);
    // A notification on the desktop: through its notification server, or
    // where none takes it, as a message from the icon (a balloon beside an
    // XEmbed tray).
    void showMessage(const QString& title, const QString& text);
    // Whether the host sends one activation per click and no double click,
    // as a StatusNotifier host on the session bus does (an XEmbed tray sends
    // both). Found once, when Qt picks its kind of tray; tests set it.
    bool clickIsDoubleClick() const { return clickIsDoubleClick_; }
    void setClickIsDoubleClick(bool on) { clickIsDoubleClick_ = on; }

signals:
    // The user clicked the last message, where the desktop lets them.
    void messageClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Makes the icon once a notification area exists.
    void makeIcon();

    QWidget* mainWindow_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<TTrayWatch> lookForTray_;  // a child, while there is no notification area
    QString hint_;
    QMenu* menu_ = nullptr;
    bool visible_ = false;
    const TImageList* images_ = nullptr;
    std::vector<QIcon> sized_;  // the images at every size
    int imageIndex_ = -1;
    bool minimizeToTray_ = true;
    bool clickIsDoubleClick_ = false;
    // With a StatusNotifier host: whether its watcher is on the bus, as the
    // bus tells when that changes. Asking Qt instead opens a connection and
    // calls the host, which may be waiting for us at that moment.
    QDBusServiceWatcher* hostWatch_ = nullptr;  // a child
    bool hostOnBus_ = false;
    TDesktopNotice* notice_;  // a child
};

}  // namespace platform
