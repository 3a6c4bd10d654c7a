// COPYNEW against rsync -t on a folder of many small files, the whole process
// timed as a user's run: Pimbrel in console mode with its log going to a
// file, rsync with its output going nowhere. Three passes: a first copy into
// an empty folder, a pass over an unchanged target, and a pass after 1% of
// the files changed. Each pass alternates the two programs over several
// rounds, checks that every target file holds its source's bytes and time,
// and prints the medians and their ratio.
//
//   copy_rsync [FILES [ROUNDS [FOLDER]]]   (10000 files, 5 rounds, under /tmp)
#include <fcntl.h>
#include <sys/stat.h>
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

constexpr std::size_t kFileSize = 2048;

std::string randomBytes(std::mt19937& random, std::size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = char(random());
    return s;
}

void writeFile(const fs::path& path, const std::string& bytes, std::time_t mtime) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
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
        if (readFile(entry.path()) != readFile(copy)) return false;
        ++seen;
    }
    return seen == count;
}

struct Peers {
    std::string pimbrel, rsync, work;

    double ours(const std::string& target) {
        const std::string script = work + "/copy-" + target + ".pmb";
        // From is entered first: a relative To is taken from it.
        std::ofstream(script, std::ios::binary) << "COPYNEW;source;../" + target + ";*.*;\r\n";
        return runTimed({pimbrel, "--console", script}, work, work + "/pimbrel.log");
    }
    double theirs(const std::string& target) {
        return runTimed({rsync, "-t", "-r", "source/", target + "/"}, work, "");
    }
};

// One pass, `rounds` times: `before` readies both targets, then the two
// programs run in turn, the order swapped every round.
bool pass(const char* name, Peers& peers, int rounds, std::size_t files,
          const std::function<void(int)>& before) {
    std::vector<double> ours, theirs;
    for (int round = 0; round < rounds; ++round) {
        before(round);
        double a = 0, b = 0;
        if (round % 2 == 0) {
            a = peers.ours("ours");
            b = peers.theirs("theirs");
        } else {
            b = peers.theirs("theirs");
            a = peers.ours("ours");
        }
        if (a < 0 || b < 0) {
            std::printf("%s: a run failed (pimbrel %s, rsync %s)\n", name, a < 0 ? "failed" : "ok",
                        b < 0 ? "failed" : "ok");
            return false;
        }
        const fs::path source = fs::path(peers.work) / "source";
        if (!sameFiles(source, fs::path(peers.work) / "ours", files) ||
            !sameFiles(source, fs::path(peers.work) / "theirs", files)) {
            std::printf("%s: a target does not hold every source file\n", name);
            return false;
        }
        ours.push_back(a);
        theirs.push_back(b);
    }
    const double mo = median(ours), mt = median(theirs);
    std::printf("%-22s pimbrel %7.1f ms   rsync %7.1f ms   ratio %.2f\n", name, mo * 1000,
                mt * 1000, mo / mt);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t files = argc > 1 ? std::size_t(std::atol(argv[1])) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const fs::path base = argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path();
    Peers peers;
    peers.pimbrel = PIMBREL_BINARY;
    peers.rsync = "/usr/bin/rsync";
    if (!fs::exists(peers.rsync)) {
        std::printf("rsync is not installed (scripts/setup installs it)\n");
        return 1;
    }
    char tmpl[4096];
    std::snprintf(tmpl, sizeof tmpl, "%s/pimbrel-copy-XXXXXX", base.c_str());
    if (!::mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    peers.work = tmpl;
    const fs::path source = fs::path(peers.work) / "source";
    fs::create_directories(source);
    std::mt19937 random(42);
    const std::time_t start = 1600000000;
    for (std::size_t i = 0; i < files; ++i)
        writeFile(source / ("file" + std::to_string(i) + ".dat"), randomBytes(random, kFileSize),
                  start + std::time_t(i));
    std::printf("%zu files of %zu bytes, %d rounds, in %s\n", files, kFileSize, rounds,
                peers.work.c_str());

    auto emptyTargets = [&](int) {
        for (const char* t : {"ours", "theirs"}) {
            fs::remove_all(fs::path(peers.work) / t);
            fs::create_directories(fs::path(peers.work) / t);
        }
    };
    auto changeOnePercent = [&](int round) {
        const std::size_t step = 100;
        for (std::size_t i = std::size_t(round); i < files; i += step)
            writeFile(source / ("file" + std::to_string(i) + ".dat"),
                      randomBytes(random, kFileSize),
                      start + std::time_t(files + std::size_t(round) * files + i));
    };
    bool ok = pass("first copy", peers, rounds, files, emptyTargets) &&
              pass("unchanged target", peers, rounds, files, [](int) {}) &&
              pass("1% changed", peers, rounds, files, changeOnePercent);
    fs::remove_all(peers.work);
    return ok ? 0 : 1;
}
