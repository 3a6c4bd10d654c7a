// The desktop: whether there is one, its size, and the stand-in Qt uses when
// there is none.
#pragma once

#include <QIcon>
#include <QRect>
#include <QSize>
#include <string>
#include <vector>

namespace platform {

class TEnvironment;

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

// A display is named in the environment (DISPLAY or WAYLAND_DISPLAY).
bool displayAvailable(const TEnvironment& environment);

// What the application is made with: the program's name alone, as Qt
// would read a script called "-style" as its own option.
class TQtArguments {
public:
    explicit TQtArguments(const char* programName);
    TQtArguments(const TQtArguments&) = delete;
    TQtArguments& operator=(const TQtArguments&) = delete;

    // Before the application exists: Qt runs on its offscreen platform, and
    // that platform's remarks about what it cannot do are kept off the
    // terminal; every other message of Qt still goes to standard error. The
    // platform is named on Qt's command line, which wins over the
    // environment, and never in the environment, which every program that
    // RUN and RUNDOS start would inherit.
    void useOffscreenPlatform();

    // For the application's constructor; they live as long as this object.
    int& argc() { return argc_; }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> arguments_;
    std::vector<char*> pointers_;
    int argc_ = 0;
};

}  // namespace platform
