// Waits on a descriptor that a signal the program acts on can cut short.
#pragma once

namespace platform {

// The descriptor that is readable while a caught signal waits to be acted
// on (the signal watcher's self-pipe), or -1. Only its owner reads it.
void setInterruptFd(int fd);
int interruptFd();

// Waits until `fd` is ready for `events` (poll's bits). False with errno
// EINTR when a caught signal came first, so that the caller can give up and
// let the event loop act on it; false with poll's errno when poll fails.
bool waitReady(int fd, short events);

}  // namespace platform
