// The desktop the main window opens on.
#pragma once

#include <QRect>

namespace platform {
QRect screenGeometry();  // the primary screen, in pixels
}
