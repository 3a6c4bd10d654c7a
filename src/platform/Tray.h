// The icon in the notification area and the two calls the runner makes of it.
// Where the desktop has no notification area the main window minimises
// instead of hiding, and the same menu opens from the window.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace platform {

using TImageList = std::vector<QIcon>;

class TabfTrayIcon : public QObject {
    Q_OBJECT
public:
    TabfTrayIcon(QWidget* mainWindow, QObject* parent);
    ~TabfTrayIcon() override;

    void setHint(const QString& hint);
    void setPopupMenu(QMenu* menu);
    void setImages(const TImageList* images);
    int ImageIndex() const { return imageIndex_; }
    void setImageIndex(int index);
    QIcon currentIcon() const;
    void setMinimizeToTray(bool on) { minimizeToTray_ = on; }
    void setVisible(bool visible);

    // Hides the main window (and so its taskbar entry); the icon stays.
    void HideApplication();
    // Shows the main window in its normal state again.
    void ShowApplication();

private:
    QWidget* mainWindow_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    const TImageList* images_ = nullptr;
    int imageIndex_ = -1;
    bool minimizeToTray_ = true;
};

}  // namespace platform
