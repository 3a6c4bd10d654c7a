// The desktop: its size, as Qt gives it.
#pragma once

#include <QRect>
#include <QSize>

namespace platform {

// The primary screen where windows are placed, in the window system's
// logical pixels (widget geometry).
QRect screenGeometry();
// The primary screen's size in the display's own pixels: what a design made
// in pixels measures the screen by, whatever the scale of the display.
QSize screenPixels();

}  // namespace platform
