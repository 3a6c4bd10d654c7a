// Tells when a notification area appears, without looking for one on a
// timer: a tray host on X announces itself to every client when it takes
// the tray selection, and a StatusNotifier host registers its name on the
// session bus. Until then the program does not wake for it at all.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <memory>
#include <vector>

class QDBusServiceWatcher;

namespace platform {

class TTrayWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit TTrayWatch(QObject* parent = nullptr);
    ~TTrayWatch() override;

    // Whether anything is watched: neither the X display nor a session bus
    // is there on the offscreen platform.
    bool watching() const;

signals:
    // A notification area may exist now; whether it does is the caller's
    // question.
    void trayAppeared();

protected:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void watchX();
    void watchBus();

    std::uint32_t managerAtom_ = 0;
    std::vector<std::uint32_t> traySelections_;  // _NET_SYSTEM_TRAY_S<screen>, per screen
    std::unique_ptr<QDBusServiceWatcher> bus_;
};

}  // namespace platform
