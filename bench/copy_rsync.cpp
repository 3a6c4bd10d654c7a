// COPY and COPYNEW against rsync -t and cp -r --preserve=timestamps, the
// whole process timed as a user's run: Pimbrel in console mode with its log
// going to a file, the peers with their output going nowhere. The passes:
//   - a first copy of many small files into an empty folder (COPY; rsync, cp);
//   - a pass over an unchanged target and one after 1% of the files changed
//     (COPYNEW; rsync, since cp would copy everything again);
//   - a first copy of 200 files of 5 MB (COPY; rsync, cp);
//   - a 2 GB file changed and copied again over its old copy (COPY; rsync,
//     cp): the price of replacing a file by a rename, which cp, writing into
//     the old file, does not pay and which keeps the old file whole until
//     the new one is.
// Each pass alternates the programs over several rounds, checks that every
// target file holds its source's bytes and time, and prints the medians of
// wall and CPU time (user and system, the children's own) and the ratios.
//
//   copy_rsync [FILES [ROUNDS [FOLDER]]] [--no-2g]
//   (10000 files, 5 rounds, under /tmp; --no-2g leaves out the 2 GB pass,
//   which needs 8 GB in FOLDER and takes a minute or more)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Processes.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSmallFile = 2048;
constexpr std::size_t kMediumFiles = 200;
constexpr std::size_t kMediumFile = std::size_t(5) << 20;
constexpr std::uint64_t kBigFile = std::uint64_t(2) << 30;

std::string randomBytes(std::mt19937& random, std::size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = char(random());
    return s;
}

void setTime(const fs::path& path, std::time_t mtime) {
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void writeFile(const fs::path& path, const std::string& bytes, std::time_t mtime) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    setTime(path, mtime);
}

// Whether two files hold the same bytes, read piece by piece so that a file
// of gigabytes needs no memory of its size.
bool sameBytes(const fs::path& a, const fs::path& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    if (!x || !y) return false;
    std::vector<char> p(1 << 20), q(1 << 20);
    for (;;) {
        x.read(p.data(), std::streamsize(p.size()));
        y.read(q.data(), std::streamsize(q.size()));
        if (x.gcount() != y.gcount()) return false;
        if (x.gcount() == 0) return true;
        if (std::memcmp(p.data(), q.data(), std::size_t(x.gcount())) != 0) return false;
    }
}

// Every source file is in the target with the same bytes and the same
// modification time (to the second: rsync keeps nanoseconds only where both
// ends do).
bool sameFiles(const fs::path& source, const fs::path& target, std::size_t count) {
    std::size_t seen = 0;
    for (const auto& entry : fs::directory_iterator(source)) {
        const fs::path copy = target / entry.path().filename();
        struct stat a {
        }, b{};
        if (::stat(entry.path().c_str(), &a) != 0 || ::stat(copy.c_str(), &b) != 0) return false;
        if (a.st_mtim.tv_sec != b.st_mtim.tv_sec || a.st_size != b.st_size) return false;
        if (!sameBytes(entry.path(), copy)) return false;
        ++seen;
    }
    return seen == count;
}

// Wall and CPU seconds of one run; wall is -1 when it failed.
struct TRun {
    double wall = -1, cpu = 0;
};

// Runs `argv` as startQuiet does, with the CPU time the child and its own
// children spent.
TRun runMeasured(const std::vector<std::string>& argv, const std::string& cwd,
                 const std::string& out) {
    TRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = startQuiet(argv, cwd, out);
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return run;
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
    auto seconds = [](const struct timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    run.wall = std::chrono::duration<double>(end - start).count();
    run.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return run;
}

// One program of a pass: its name and how it copies `source` into `target`
// (folders under the work folder; the target is there).
struct TPeer {
    const char* name;
    std::function<TRun(const std::string& source, const std::string& target)> copy;
};

struct TWork {
    std::string pimbrel, rsync, cp, work;

    TPeer ours(const char* command) {
        return {"pimbrel", [this, command](const std::string& source, const std::string& target) {
                    const std::string script = work + "/copy-" + target + ".pmb";
                    // From is entered first: a relative To is taken from it.
                    std::ofstream(script, std::ios::binary)
                        << command << ";" << source << ";../" << target << ";*.*;\r\n";
                    return runMeasured({pimbrel, "--console", script}, work, work + "/pimbrel.log");
                }};
    }
    TPeer rsyncPeer() {
        return {"rsync", [this](const std::string& source, const std::string& target) {
                    return runMeasured({rsync, "-t", "-r", source + "/", target + "/"}, work, "");
                }};
    }
    TPeer cpPeer() {
        return {"cp", [this](const std::string& source, const std::string& target) {
                    return runMeasured({cp, "-r", "--preserve=timestamps", source + "/.", target},
                                       work, "");
                }};
    }
};

// One pass, `rounds` times: `before` readies the targets (one per peer, the
// peer's index in its name), then the peers run in turn, the order turned
// by one every round. The first peer is ours; the ratios are ours over each
// other's.
bool pass(const char* name, TWork& work, const std::string& source, std::size_t files,
          std::vector<TPeer> peers, int rounds,
          const std::function<void(int round, const std::vector<std::string>& targets)>& before) {
    std::vector<std::string> targets;
    for (std::size_t p = 0; p < peers.size(); ++p) targets.push_back("target" + std::to_string(p));
    std::vector<std::vector<double>> wall(peers.size()), cpu(peers.size());
    for (int round = 0; round < rounds; ++round) {
        before(round, targets);
        for (std::size_t k = 0; k < peers.size(); ++k) {
            const std::size_t p = (k + std::size_t(round)) % peers.size();
            // What the run before wrote goes to the disk first, so that no
            // run waits for another's writeback.
            ::sync();
            const TRun run = peers[p].copy(source, targets[p]);
            if (run.wall < 0) {
                std::printf("%s: %s failed\n", name, peers[p].name);
                return false;
            }
            wall[p].push_back(run.wall);
            cpu[p].push_back(run.cpu);
        }
        for (std::size_t p = 0; p < peers.size(); ++p) {
            if (!sameFiles(fs::path(work.work) / source, fs::path(work.work) / targets[p], files)) {
                std::printf("%s: %s's target does not hold every source file\n", name,
                            peers[p].name);
                return false;
            }
        }
    }
    std::printf("%-26s", name);
    const double ourWall = median(wall[0]), ourCpu = median(cpu[0]);
    for (std::size_t p = 0; p < peers.size(); ++p) {
        const double w = median(wall[p]), c = median(cpu[p]);
        std::printf("  %s %7.1f ms (CPU %7.1f)", peers[p].name, w * 1000, c * 1000);
        if (p > 0) std::printf(" ratio %.2f (CPU %.2f)", ourWall / w, ourCpu / c);
    }
    std::printf("\n");
    std::fflush(stdout);
    return true;
}

void emptyFolders(const TWork& work, const std::vector<std::string>& targets) {
    for (const std::string& t : targets) {
        fs::remove_all(fs::path(work.work) / t);
        fs::create_directories(fs::path(work.work) / t);
    }
}

// A file of `size` random bytes, written a megabyte at a time.
void writeBigFile(const fs::path& path, std::uint64_t size, std::mt19937& random,
                  std::time_t mtime) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string block = randomBytes(random, 1 << 20);
    for (std::uint64_t i = 0; i < size / block.size(); ++i) {
        std::memcpy(block.data(), &i, sizeof i);  // no two megabytes alike
        out << block;
    }
    out.close();
    setTime(path, mtime);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    bool big = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-2g") == 0)
            big = false;
        else
            args.push_back(argv[i]);
    }
    const std::size_t files = args.size() > 0 ? std::size_t(std::atol(args[0].c_str())) : 10000;
    const int rounds = args.size() > 1 ? std::atoi(args[1].c_str()) : 5;
    const fs::path base = args.size() > 2 ? fs::path(args[2]) : fs::temp_directory_path();
    TWork work;
    work.pimbrel = PIMBREL_BINARY;
    work.rsync = "/usr/bin/rsync";
    work.cp = "/usr/bin/cp";
    for (const std::string& peer : {work.rsync, work.cp}) {
        if (!fs::exists(peer)) {
            std::printf("%s is not installed (scripts/setup installs rsync)\n", peer.c_str());
            return 1;
        }
    }
    char tmpl[4096];
    std::snprintf(tmpl, sizeof tmpl, "%s/pimbrel-copy-XXXXXX", base.c_str());
    if (!::mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    work.work = tmpl;
    struct statfs where {};
    ::statfs(work.work.c_str(), &where);
    std::printf("in %s (file system type 0x%lx), %d rounds\n", work.work.c_str(),
                static_cast<unsigned long>(where.f_type), rounds);

    std::mt19937 random(42);
    const std::time_t start = 1600000000;
    const fs::path small = fs::path(work.work) / "small";
    fs::create_directories(small);
    for (std::size_t i = 0; i < files; ++i)
        writeFile(small / ("file" + std::to_string(i) + ".dat"), randomBytes(random, kSmallFile),
                  start + std::time_t(i));
    const fs::path medium = fs::path(work.work) / "medium";
    fs::create_directories(medium);
    for (std::size_t i = 0; i < kMediumFiles; ++i)
        writeFile(medium / ("file" + std::to_string(i) + ".dat"), randomBytes(random, kMediumFile),
                  start + std::time_t(i));

    auto empty = [&](int, const std::vector<std::string>& targets) { emptyFolders(work, targets); };
    auto changeOnePercent = [&](int round, const std::vector<std::string>&) {
        const std::size_t step = 100;
        for (std::size_t i = std::size_t(round); i < files; i += step)
            writeFile(small / ("file" + std::to_string(i) + ".dat"),
                      randomBytes(random, kSmallFile),
                      start + std::time_t(files + std::size_t(round) * files + i));
    };
    const std::string smallName = std::to_string(files) + " x 2 KB";
    bool ok =
        pass(("first copy, " + smallName).c_str(), work, "small", files,
             {work.ours("COPY"), work.rsyncPeer(), work.cpPeer()}, rounds, empty) &&
        pass("unchanged target", work, "small", files, {work.ours("COPYNEW"), work.rsyncPeer()},
             rounds, [](int, const std::vector<std::string>&) {}) &&
        pass("1% changed", work, "small", files, {work.ours("COPYNEW"), work.rsyncPeer()}, rounds,
             changeOnePercent) &&
        pass("first copy, 200 x 5 MB", work, "medium", kMediumFiles,
             {work.ours("COPY"), work.rsyncPeer(), work.cpPeer()}, rounds, empty);
    fs::remove_all(small);
    fs::remove_all(medium);
    if (ok && big) {
        const fs::path bigSource = fs::path(work.work) / "big";
        fs::create_directories(bigSource);
        const fs::path file = bigSource / "big.dat";
        writeBigFile(file, kBigFile, random, start);
        std::vector<std::string> made;
        // Each round the source changes in its first bytes and its time;
        // the targets hold the copy of the round before (the first round's
        // targets are made here, untimed).
        auto change = [&](int round, const std::vector<std::string>& targets) {
            if (made.empty()) {
                for (const std::string& t : targets) {
                    fs::create_directories(fs::path(work.work) / t);
                    fs::copy_file(file, fs::path(work.work) / t / "big.dat");
                    setTime(fs::path(work.work) / t / "big.dat", start);
                }
                made = targets;
            }
            {
                std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
                f << randomBytes(random, 4096);
            }
            setTime(file, start + 10 + round);
        };
        ok =
            pass("changed 2 GB file", work, "big", 1,
                 {work.ours("COPY"), work.rsyncPeer(), work.cpPeer()}, std::min(rounds, 3), change);
    }
    fs::remove_all(work.work);
    return ok ? 0 : 1;
}
