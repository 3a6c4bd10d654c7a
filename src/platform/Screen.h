// The desktop: whether there is one, its size, and the stand-in Qt uses when
// there is none.
#pragma once

#include <QRect>

namespace platform {

class TEnvironment;

QRect screenGeometry();  // the primary screen, in pixels

// A display is named in the environment (DISPLAY or WAYLAND_DISPLAY).
bool displayAvailable(const TEnvironment& environment);

// Before the application exists: Qt runs on its offscreen platform, and
// that platform's remarks about what it cannot do are kept off the
// terminal; every other message of Qt still goes to standard error.
void useOffscreenPlatform();

}  // namespace platform
