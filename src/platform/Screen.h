// The desktop: whether there is one, its size, and the stand-in Qt uses when
// there is none.
#pragma once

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
