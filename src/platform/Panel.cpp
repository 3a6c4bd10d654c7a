// TPanel.
#include "platform/Panel.h"

#include <algorithm>

namespace platform {

// Places child widgets by hand inside a raised frame: adding one or resizing reruns the whole
// layout.
TPanel::TPanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
}

void TPanel::alignRight(QWidget* child) {
    right_.push_back(child);
    place();
}

void TPanel::fillFrom(QWidget* child, int left) {
    fill_ = child;
    fillLeft_ = left;
    place();
}

void TPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    place();
}

void TPanel::place() {
    int x = width() - frameWidth();
    for (QWidget* w : right_) {
        // The first added ends up rightmost: at width 200 and frame 1, children 50 and 30 wide
        // start at 149 and 119.
        x -= w->width();
        w->move(x, frameWidth());
    }
    // Comes last, since `x` now bounds the room left over.
    if (fill_)
        fill_->setGeometry(fillLeft_, frameWidth(), std::max(0, x - fillLeft_),
                           std::max(0, height() - 2 * frameWidth()));
}

}  // namespace platform
