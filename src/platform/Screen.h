// The desktop: its size, as Qt gives it.
#pragma once

#include <QIcon>
#include <QRect>
#include <QSize>

namespace platform {

// The primary screen where windows are placed, in the window system's
// logical pixels (widget geometry).
QRect screenGeometry();
// The primary screen's size in the display's own pixels: what a design made
// in pixels measures the screen by, whatever the scale of the display.
QSize screenPixels();

// The program's desktop entry, named to the desktop for the application's
// windows: a Wayland compositor finds the entry by it, as a dock on X11 by
// the window's class, which the entry's StartupWMClass names.
void nameDesktopEntry();

// The program's icon at every size the desktop draws, 16 to 256 pixels,
// each rendered from the drawing.
QIcon programIcon();

// A window's icon: `small`'s pictures (a tray image at 16 to 32 pixels) for
// the small sizes, and the program's icon above them, so that a dock or a
// task switcher that draws the window's icon large draws the program's
// mark, not a small picture blown up.
QIcon withProgramSizes(const QIcon& small);

}  // namespace platform
