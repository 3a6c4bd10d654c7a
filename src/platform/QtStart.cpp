// The start of a Qt program.
#include "platform/QtStart.h"

#include <QString>
#include <QtGlobal>

#include "platform/Environment.h"
#include "platform/OutputStream.h"

namespace platform {
namespace {
void toStandardError(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
    // A fatal message is never filtered, whatever its text, because Qt ends the program once the
    // handler returns.
    if (type != QtFatalMsg && msg.startsWith("QStandardPaths: XDG_RUNTIME_DIR")) return;
    standardError().writeLine(qFormatLogMessage(type, context, msg).toStdString());
}
}  // namespace

bool displayAvailable(const TEnvironment& environment) {
    return !environment.get("DISPLAY").empty() || !environment.get("WAYLAND_DISPLAY").empty();
}

TQtArguments::TQtArguments(const char* programName)
    : arguments_{programName ? programName : "pimbrel"} {
    // These point into the strings' own buffers, so arguments_ must not change after this.
    for (std::string& a : arguments_) pointers_.push_back(a.data());
    // Counted before the null is added: argc_ is 1 while pointers_ holds two entries, the form
    // main() gets.
    argc_ = int(pointers_.size());
    pointers_.push_back(nullptr);
}

void sendQtMessagesToStandardError() {
    qInstallMessageHandler(toStandardError);
}

}  // namespace platform
