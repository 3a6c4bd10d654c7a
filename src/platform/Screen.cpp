// The desktop from Qt.
#include "platform/Screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <string>

#include "platform/Association.h"
#include "platform/Environment.h"
#include "platform/OutputStream.h"

namespace platform {
namespace {
void quietPlatformNoise(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
    // "Run now" and REPEAT show the window again, which includes raising it.
    if (type != QtFatalMsg &&
        (msg.contains("propagateSizeHints") || msg.startsWith("QStandardPaths: XDG_RUNTIME_DIR") ||
         msg == QLatin1String("This plugin does not support raise()")))
        return;
    standardError().writeLine(qFormatLogMessage(type, context, msg).toStdString());
}
// The sizes of the rendered icons (CMakeLists.txt renders them).
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
}  // namespace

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

QSize screenPixels() {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return screenGeometry().size();
    const qreal ratio = s->devicePixelRatio();
    return {qRound(s->geometry().width() * ratio), qRound(s->geometry().height() * ratio)};
}

bool displayAvailable(const TEnvironment& environment) {
    return !environment.get("DISPLAY").empty() || !environment.get("WAYLAND_DISPLAY").empty();
}

TQtArguments::TQtArguments(const char* programName)
    : arguments_{programName ? programName : "pimbrel"} {
    for (std::string& a : arguments_) pointers_.push_back(a.data());
    argc_ = int(pointers_.size());
    pointers_.push_back(nullptr);
}

void TQtArguments::useOffscreenPlatform() {
    arguments_.insert(arguments_.end(), {"-platform", "offscreen"});
    pointers_.clear();
    for (std::string& a : arguments_) pointers_.push_back(a.data());
    argc_ = int(pointers_.size());
    pointers_.push_back(nullptr);
    qInstallMessageHandler(quietPlatformNoise);
}

}  // namespace platform
