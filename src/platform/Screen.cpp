// The desktop from Qt.
#include "platform/Screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {

QRect screenGeometry() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 800, 600);
}

QSize screenPixels() {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return screenGeometry().size();
    const qreal ratio = s->devicePixelRatio();
    return {qRound(s->geometry().width() * ratio), qRound(s->geometry().height() * ratio)};
}

}  // namespace platform
