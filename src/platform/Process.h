// Programs started by the runner: a console program whose standard handles
// are pipes to us, and a program or document started and left alone.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/Fd.h"

namespace platform {

struct TProgramStart {
    std::string program;                   // the file to run, a path
    std::vector<std::string> arguments;    // the program's argument list, its name first
    std::string folder;                    // its current folder; "" is ours
    std::vector<std::string> environment;  // "NAME=value" entries, all of them
};

// A console program with its standard input on one pipe and its standard
// output and standard error together on another. It runs in a process group
// of its own, and holds exactly descriptors 0, 1 and 2 from us. Every call
// is for one thread at a time; the object may be made on one thread and
// used on another.
class TConsoleProcess {
public:
    // Starts the program with pipes of about `pipeSize` bytes. Null with an
    // errno value (ENOENT for a program not found, EMFILE...) in `error`, or
    // with `pipeFailed` set when the pipes could not be made.
    static std::unique_ptr<TConsoleProcess> start(const TProgramStart& start, std::size_t pipeSize,
                                                  int& error, bool& pipeFailed);
    // Kills and reaps a program still running: none outlives its object.
    ~TConsoleProcess();
    TConsoleProcess(const TConsoleProcess&) = delete;
    TConsoleProcess& operator=(const TConsoleProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Bytes of output that can be read now without waiting.
    std::size_t available();
    // Reads up to `size` bytes of output: the count, 0 at its end, -1 with
    // an errno value.
    long read(char* buffer, std::size_t size, int& error);
    // Waits up to `ms` (-1: as long as it takes) for the program to end, or
    // less when output comes or `interrupt` (a descriptor, -1 for none)
    // becomes readable: 1 when it has ended, 0 when not, -1 with an errno
    // value. Where the kernel gives no descriptor for the program's end, it
    // is looked for every 5 ms.
    int waitEnded(int ms, int& error, int interrupt = -1);
    // Kills the program's process group with SIGKILL and reaps the program,
    // unless it has ended already: an ended program's number may belong to
    // another process by now.
    void kill();
    // Closes our ends of both pipes.
    void closePipes();

private:
    TConsoleProcess() = default;
    bool reap(bool wait);

    pid_t pid_ = -1;
    TFd output_;  // our end: the program's standard output and error
    TFd input_;   // our end: the program's standard input, never written
    TFd pidfd_;   // readable once the program has ended, where the kernel has it
    bool reaped_ = false;
    bool outputClosed_ = false;  // every writer of the output pipe has gone
};

// Starts a program and leaves it to itself: in a session of its own, its
// standard handles on /dev/null, not waited for and never a zombie of ours.
// False with an errno value when it could not be started.
bool startDetached(const TProgramStart& start, int& error);

// Runs a program to its end with its standard handles on /dev/null: its
// exit status, or -1 with an errno value when it could not be started or
// was killed after `timeoutMs`.
int runToEnd(const TProgramStart& start, int timeoutMs, int& error);

// The folders of a search path in PATH's form, in order, each ending in
// "/"; an empty entry is the current folder, as for a shell.
std::vector<std::string> searchFolders(const std::string& searchPath);

// Whether `path` is a regular file that we may execute.
bool isExecutableFile(const std::string& path);

// This process goes on as `program` with `arguments` (its name first) and
// the same environment, standard descriptors, signal mask and process id.
// Returns only when the program could not be started, with its errno value
// in `error`.
void replaceProcess(const std::string& program, const std::vector<std::string>& arguments,
                    int& error);

// The name that ps, pgrep and killall know this process by (its first 15
// bytes), in place of its program file's name.
void nameProcess(const std::string& name);

}  // namespace platform
