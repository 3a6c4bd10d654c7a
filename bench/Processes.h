// Whole programs run and timed by the benchmarks that set ours against a
// peer program, and what they check and print.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// Starts `argv` (looked up in PATH) in `cwd`, standard input and error on
// /dev/null, standard output into `out` (nowhere when empty), with DISPLAY
// set when `display` is given.
inline pid_t startQuiet(const std::vector<std::string>& argv, const std::string& cwd,
                        const std::string& out = "", const std::string& display = "") {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        int fd =
            ::open(out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = ::open("/dev/null", O_RDWR);
        if (fd < 0 || null < 0) ::_exit(126);
        ::dup2(null, 0);
        ::dup2(fd, 1);
        ::dup2(null, 2);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

// Runs `argv` as startQuiet does: the seconds from start to end, or -1 when
// it could not run or did not end with status 0.
inline double runTimed(const std::vector<std::string>& argv, const std::string& cwd,
                       const std::string& out = "", const std::string& display = "") {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = startQuiet(argv, cwd, out, display);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(end - start).count();
}

// Whether `path` holds the lines "<: 1" to "<: N" in order; other lines
// may stand around them (a log has its own).
inline bool holdsEveryLine(const std::string& path, long n) {
    std::ifstream in(path);
    std::string line;
    long next = 1;
    while (next <= n && std::getline(in, line))
        if (line == "<: " + std::to_string(next)) ++next;
    return next == n + 1;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
