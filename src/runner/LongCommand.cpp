// A long command inside one line: painting and "Exit" go on, the rest waits.
#include "runner/LongCommand.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "runner/Unit1.h"

namespace {
constexpr std::chrono::milliseconds kShowEvery{100};
}  // namespace

TLongCommand::TLongCommand(TForm1& form)
    : form_(form),
      run_(form.runId()),
      hold_(form),
      nextShow_(std::chrono::steady_clock::now() + kShowEvery) {
    form_.holdRunNow(true);
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(&hold_);
}

TLongCommand::~TLongCommand() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(&hold_);
    form_.holdRunNow(false);
}

bool TLongCommand::keepShowing() {
    const auto now = std::chrono::steady_clock::now();
    if (now >= nextShow_) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        nextShow_ = std::chrono::steady_clock::now() + kShowEvery;
    }
    return form_.runId() == run_;
}

bool TLongCommand::TInputHold::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: {
            auto* widget = qobject_cast<QWidget*>(watched);
            return widget && widget->window() == &form_;
        }
        default:
            return false;
    }
}
