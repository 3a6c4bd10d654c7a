// Compiled-in resources through Qt's resource system.
#include "platform/Resources.h"

#include <QFile>

namespace platform {

// `bytes` is assigned only after the whole read succeeded; a failure leaves the caller's content
// alone.
bool readResource(const std::string& path, std::string& bytes, std::string& error) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) {
        error = f.errorString().toStdString();
        return false;
    }
    const QByteArray data = f.readAll();
    // readAll() has no failure result: an empty array may be an empty resource, so the error state
    // decides.
    if (f.error() != QFileDevice::NoError) {
        error = f.errorString().toStdString();
        return false;
    }
    bytes.assign(data.constData(), std::size_t(data.size()));
    return true;
}

}  // namespace platform
