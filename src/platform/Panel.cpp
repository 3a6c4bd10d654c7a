// TPanel.
#include "platform/Panel.h"

namespace platform {

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
}

void TPanel::alignRight(QWidget* child) {
    right_.push_back(child);
    place();
}

void TPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    place();
}

void TPanel::place() {
    int x = width() - frameWidth();
    for (QWidget* w : right_) {
        x -= w->width();
        w->move(x, frameWidth());
    }
}

}  // namespace platform
