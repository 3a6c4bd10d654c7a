// The I/O failure that the runner does not test for: it halts the run.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class EInOutError : public std::runtime_error {
public:
    EInOutError(const std::string& what, int code) : std::runtime_error(what), ErrorCode(code) {}
    int ErrorCode;  // errno of the failed call
};

// The system's text for an errno value.
std::string systemMessage(int code);

// The old platform's wording of a failed file operation, with its full stop:
// "File not found.", "File access denied.", "Disk full."...; other codes as
// "I/O error " with the number and the system's text in brackets.
std::string ioErrorText(int code);

}  // namespace platform
