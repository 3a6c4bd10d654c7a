// Console programs on pipes, and programs started and left alone.
#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string_view>
#include <utility>

namespace platform {
namespace {

struct TPipe {
    TFd read, write;
};

// A pipe whose ends are both above 2 and close on exec: a pipe end that
// happened to be 0, 1 or 2 would be lost when the child's handles are set.
// 0 or an errno value.
int makePipe(TPipe& pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    pipe.read.reset(fds[0]);
    pipe.write.reset(fds[1]);
    for (TFd* end : {&pipe.read, &pipe.write}) {
        if (end->get() > 2) continue;
        const int moved = ::fcntl(end->get(), F_DUPFD_CLOEXEC, 3);
        if (moved < 0) return errno;
        end->reset(moved);
    }
    return 0;
}

std::vector<char*> cStrings(const std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

int pidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// The signals a child must get with their usual meaning, whatever this
// process does with them.
void defaultSignals(sigset_t& set) {
    sigemptyset(&set);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGUSR1, SIGUSR2, SIGCHLD, SIGXFSZ})
        sigaddset(&set, s);
}

// Starts `start` with the standard handles that `actions` sets: every
// other descriptor closed (ours, or inherited without close-on-exec), the
// signal mask cleared and the usual signals at their defaults, in a
// process group of its own when `ownGroup`. Takes the actions over; 0 or
// the spawn's errno value.
int spawn(const TProgramStart& start, posix_spawn_file_actions_t& actions, bool ownGroup,
          pid_t& pid) {
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!start.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, start.folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    defaultSignals(defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (ownGroup) flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setflags(&attributes, flags);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    std::vector<char*> argv = cStrings(start.arguments);
    std::vector<char*> envp = cStrings(start.environment);
    const int error =
        ::posix_spawn(&pid, start.program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error;
}

}  // namespace

std::unique_ptr<TConsoleProcess> TConsoleProcess::start(const TProgramStart& start,
                                                        std::size_t pipeSize, int& error,
                                                        bool& pipeFailed) {
    pipeFailed = false;
    TPipe out, in;
    for (TPipe* pipe : {&out, &in}) {
        if (int e = makePipe(*pipe)) {
            error = e;
            pipeFailed = true;
            return nullptr;
        }
    }
    // A request the kernel refuses (above its limit) leaves the pipe as it is.
    ::fcntl(out.write.get(), F_SETPIPE_SZ, int(pipeSize));
    ::fcntl(in.write.get(), F_SETPIPE_SZ, int(pipeSize));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, out.write.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, out.write.get(), 2);
    pid_t pid = -1;
    // A group of its own, to be stopped as one.
    const int spawnError = spawn(start, actions, true, pid);
    // The program has its own copies of its ends: ours would keep its output
    // open after it ends.
    in.read.reset();
    out.write.reset();
    if (spawnError != 0) {
        error = spawnError;
        return nullptr;
    }
    std::unique_ptr<TConsoleProcess> process(new TConsoleProcess());
    process->pid_ = pid;
    process->output_ = std::move(out.read);
    process->input_ = std::move(in.write);
    process->pidfd_.reset(pidfdOpen(pid));
    return process;
}

TConsoleProcess::~TConsoleProcess() {
    kill();
    closePipes();
}

std::size_t TConsoleProcess::available() {
    int count = 0;
    if (!output_.valid() || ::ioctl(output_.get(), FIONREAD, &count) != 0 || count < 0) return 0;
    return std::size_t(count);
}

long TConsoleProcess::read(char* buffer, std::size_t size, int& error) {
    ssize_t n = retry([&] { return ::read(output_.get(), buffer, size); });
    if (n < 0) error = errno;
    return long(n);
}

int TConsoleProcess::waitEnded(int ms, int& error, int interrupt) {
    // Output waiting is read first; the end is looked for when the pipe is
    // empty, which saves a waitpid per chunk while output streams.
    if (available() > 0) return 0;
    if (reap(false)) return 1;
    constexpr int kEndPollMs = 5;
    if (!pidfd_.valid() && (ms < 0 || ms > kEndPollMs)) ms = kEndPollMs;
    pollfd fds[3];
    nfds_t count = 0;
    if (interrupt >= 0) fds[count++] = {interrupt, POLLIN, 0};
    if (pidfd_.valid()) fds[count++] = {pidfd_.get(), POLLIN, 0};
    const bool watchOutput = output_.valid() && !outputClosed_;
    if (watchOutput) fds[count++] = {output_.get(), POLLIN, 0};
    if (retry([&] { return ::poll(fds, count, ms); }) < 0) {
        error = errno;
        return -1;
    }
    // Every writer gone and nothing to read: that end would wake each wait
    // at once from now on.
    if (watchOutput && (fds[count - 1].revents & POLLHUP) && available() == 0) outputClosed_ = true;
    return reap(false) ? 1 : 0;
}

bool TConsoleProcess::reap(bool wait) {
    if (reaped_ || pid_ <= 0) return true;
    int status = 0;
    pid_t r = retry([&] { return ::waitpid(pid_, &status, wait ? 0 : WNOHANG); });
    if (r == pid_ || (r < 0 && errno == ECHILD)) reaped_ = true;
    return reaped_;
}

void TConsoleProcess::kill() {
    if (reaped_ || pid_ <= 0) return;
    if (reap(false)) return;  // ended meanwhile: not to be signalled
    // Not yet reaped, so the number is still the program's even if it has
    // just ended: the group is ours to signal.
    ::kill(-pid_, SIGKILL);
    reap(true);
}

void TConsoleProcess::closePipes() {
    output_.reset();
    input_.reset();
}

bool startDetached(const TProgramStart& start, int& error) {
    if (!isExecutableFile(start.program)) {
        error = ::access(start.program.c_str(), F_OK) == 0 ? EACCES : ENOENT;
        return false;
    }
    // Everything the children use is made before the fork: after it they
    // may only make async-signal-safe calls.
    std::vector<char*> argv = cStrings(start.arguments);
    std::vector<char*> envp = cStrings(start.environment);
    const char* program = start.program.c_str();
    const char* folder = start.folder.empty() ? nullptr : start.folder.c_str();
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    pid_t child = ::fork();
    if (child == 0) {
        // The child only starts the grandchild and ends: the program is
        // then nobody's child here, and never a zombie of ours.
        ::setsid();
        if (::fork() == 0) {
            int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::syscall(SYS_close_range, 3u, ~0u, 0u);
            for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
            sigset_t empty;
            sigemptyset(&empty);
            ::sigprocmask(SIG_SETMASK, &empty, nullptr);
            if (folder && ::chdir(folder) != 0) ::_exit(127);
            ::execve(program, argv.data(), envp.data());
            ::_exit(127);
        }
        ::_exit(0);
    }
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (child < 0) {
        error = forkError;
        return false;
    }
    retry([&] { return ::waitpid(child, nullptr, 0); });
    return true;
}

int runToEnd(const TProgramStart& start, int timeoutMs, int& error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    pid_t pid = -1;
    const int e = spawn(start, actions, false, pid);
    if (e != 0) {
        error = e;
        return -1;
    }
    int status = 0;
    for (int waited = 0;; waited += 10) {
        pid_t r = retry([&] { return ::waitpid(pid, &status, WNOHANG); });
        if (r == pid) break;
        if (waited >= timeoutMs) {
            ::kill(pid, SIGKILL);
            retry([&] { return ::waitpid(pid, &status, 0); });
            error = ETIMEDOUT;
            return -1;
        }
        ::usleep(10000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> searchFolders(const std::string& searchPath) {
    std::vector<std::string> folders;
    const std::string_view all(searchPath);
    for (std::size_t start = 0;;) {
        const std::size_t colon = all.find(':', start);
        const std::string_view entry = all.substr(start, colon - std::min(colon, start));
        std::string folder(entry.empty() ? std::string_view(".") : entry);
        if (folder.back() != '/') folder.push_back('/');
        folders.push_back(std::move(folder));
        if (colon == std::string_view::npos) return folders;
        start = colon + 1;
    }
}

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

void replaceProcess(const std::string& program, const std::vector<std::string>& arguments,
                    int& error) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    error = errno;
}

void nameProcess(const std::string& name) {
    ::prctl(PR_SET_NAME, name.c_str(), 0, 0, 0);
}

}  // namespace platform
