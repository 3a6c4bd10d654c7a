// What a Qt program is started with: whether the window system is there,
// the arguments the application object gets, and where Qt's messages go.
#pragma once

#include <string>
#include <vector>

namespace platform {

class TEnvironment;

// A display is named in the environment (DISPLAY or WAYLAND_DISPLAY).
bool displayAvailable(const TEnvironment& environment);

// What the application is made with: the program's name alone, as Qt
// would read a script called "-style" as its own option.
class TQtArguments {
public:
    explicit TQtArguments(const char* programName);
    TQtArguments(const TQtArguments&) = delete;
    TQtArguments& operator=(const TQtArguments&) = delete;

    // For the application's constructor; they live as long as this object.
    int& argc() { return argc_; }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> arguments_;
    std::vector<char*> pointers_;
    int argc_ = 0;
};

// Qt's messages join the program's own on standard error, in their order;
// its remark about a missing XDG_RUNTIME_DIR, which tells the user of a
// script nothing, is left out.
void sendQtMessagesToStandardError();

}  // namespace platform
