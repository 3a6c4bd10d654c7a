// The messages of the failures, as OnError hands them on.
#include "console/ConsoleErrors.h"

#include <string>

EPipeCreate::EPipeCreate(int code)
    : EConsoleIOError("Error Opening Pipe Error Code :" + std::to_string(code)) {}
EProcessCreate::EProcessCreate(int code)
    : EConsoleIOError("Error Creating Process  Error Code :" + std::to_string(code)) {}
EWaitError::EWaitError(int code)
    : EConsoleIOError("Process Error Error Code :" + std::to_string(code)) {}
