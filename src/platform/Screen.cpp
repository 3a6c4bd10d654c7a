// The desktop from Qt.
#include "platform/Screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <string>

#include "platform/Association.h"

namespace platform {
namespace {
// The sizes of the rendered icons (CMakeLists.txt renders them).
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
}  // namespace

// Qt takes the entry's name without its suffix. kDesktopEntry must contain ".desktop": otherwise
// rfind() gives npos, and erase() throws on that.
void nameDesktopEntry() {
    std::string name = kDesktopEntry;
    name.erase(name.rfind(".desktop"));
    QGuiApplication::setDesktopFileName(QString::fromStdString(name));
}

QIcon programIcon() {
    QIcon icon;
    for (int size : kIconSizes)
        icon.addFile(QString(":/desktop/icons/%1-%2.png").arg(kIconName).arg(size),
                     QSize(size, size));
    return icon;
}

// Adds only the program sizes wider than the widest picture in `small`: with 16 and 32 there,
// those from 48 to 256 follow. An icon without sizes leaves `largest` at 0, so all eight go in.
QIcon withProgramSizes(const QIcon& small) {
    QIcon icon;
    int largest = 0;
    for (const QSize& size : small.availableSizes()) {
        icon.addPixmap(small.pixmap(size));
        largest = std::max(largest, size.width());
    }
    for (int size : kIconSizes)
        if (size > largest)
            icon.addFile(QString(":/desktop/icons/%1-%2.png").arg(kIconName).arg(size),
                         QSize(size, size));
    return icon;
}

QRect screenGeometry() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 800, 600);
}

// Scales the logical size by the device pixel ratio: 1536 x 864 at 1.25 gives 1920 x 1080. Without
// a screen the 800 x 600 fallback is returned unscaled.
QSize screenPixels() {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return screenGeometry().size();
    const qreal ratio = s->devicePixelRatio();
    return {qRound(s->geometry().width() * ratio), qRound(s->geometry().height() * ratio)};
}

}  // namespace platform
