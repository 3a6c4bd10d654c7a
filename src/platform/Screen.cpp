// Screen geometry from Qt.
#include "platform/Screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {
QRect screenGeometry() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 800, 600);
}
}  // namespace platform
