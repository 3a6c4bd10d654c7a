// The user's input to the window waits while a long command runs.
#include "runner/InputHold.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

// Installs itself as a filter on the application object, so eventFilter sees events before their
// receivers do, for as long as this object lives. Mouse, key, wheel and touch input to one window
// stops there; painting, timers and the rest pass.
TInputHold::TInputHold(const QWidget& window) : window_(window) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

TInputHold::~TInputHold() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool TInputHold::eventFilter(QObject* watched, QEvent* event) {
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
            // True drops the event, it is not kept for later. A child's window() is its top-level
            // window.
            return widget && widget->window() == &window_;
        }
        default:
            return false;
    }
}
