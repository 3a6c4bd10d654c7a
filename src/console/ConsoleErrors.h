// The failures of a console run.
#pragma once

#include <stdexcept>

// Failures of a run: caught inside the worker and handed to OnError as
// their message. They never leave it.
class EConsoleIOError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EPipeCreate : public EConsoleIOError {
public:
    explicit EPipeCreate(int code);
};
class EProcessCreate : public EConsoleIOError {
public:
    explicit EProcessCreate(int code);
};
class EWaitError : public EConsoleIOError {
public:
    explicit EWaitError(int code);
};
