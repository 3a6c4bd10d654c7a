// What the program does around a run: the --log file's lines, with and
// without time stamps.
#include <QTemporaryDir>
#include <fstream>
#include <iterator>

#include "RunFixture.h"
#include "TimeZone.h"
#include "app/Session.h"
#include "platform/OutputStream.h"
#include "platform/Timer.h"

namespace {

using namespace std::chrono;

class LogFile : public RunFixture {
protected:
    QTemporaryDir dir;
    std::unique_ptr<platform::TOutputStream> file;

    // A run of `script`, which is missing (each run halts at once), logged
    // to a new file.
    void makeLoggedRun(const std::string& script, bool timeStamps) {
        makeRun({script});
        int error = 0;
        file = platform::TOutputStream::create(path(), error);
        ASSERT_TRUE(file) << error;
        logTo(*scriptRun, *file, timeStamps);
    }
    std::string path() const { return dir.filePath("run.log").toStdString(); }
    std::string written() {
        file->flush();
        std::ifstream in(path(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Two runs, the second by "Run now" at another moment, and a line of a
    // console program.
    void twoRuns() {
        clock.set(utc(2026y / 12 / 20, 13, 3, 7, 123));
        scriptRun->start();
        clock.set(utc(2026y / 12 / 20, 13, 8, 0, 5));
        scriptRun->runNow();
        clock.set(utc(2026y / 12 / 20, 13, 8, 1, 0));
        scriptRun->logMarked("<: ", "from a program");
    }
};

const std::string kOneRun =
    "Pimbrel start...\n/jobs/job.pmb\nERROR: Can not find /jobs/job.pmb\n"
    "NOTE: Type \"pimbrel /?\" for the quick help\nScript halt\n";

TEST_F(LogFile, WithoutTimeStampsTheLinesAreTheRunsOwn) {
    ScopedTimeZone zone(kBerlin);
    makeLoggedRun("/jobs/job.pmb", false);
    twoRuns();
    EXPECT_EQ(written(), kOneRun + kOneRun + "<: from a program\n");
}

// Each line has its moment in local time; each run starts with a line that
// names the script and the moment, right before its "Pimbrel start...".
TEST_F(LogFile, TimeStampsAndARunLineBeforeEachRun) {
    ScopedTimeZone zone(kBerlin);
    makeLoggedRun("/jobs/job.pmb", true);
    twoRuns();
    const auto stamped = [](const std::string& stamp) {
        std::string lines;
        for (std::size_t at = 0; at < kOneRun.size();) {
            const std::size_t end = kOneRun.find('\n', at) + 1;
            lines += stamp + " " + kOneRun.substr(at, end - at);
            at = end;
        }
        return lines;
    };
    EXPECT_EQ(written(),
              "2026-12-20T14:03:07.123 run of /jobs/job.pmb started 2026-12-20T14:03:07.123\n" +
                  stamped("2026-12-20T14:03:07.123") +
                  "2026-12-20T14:08:00.005 run of /jobs/job.pmb started 2026-12-20T14:08:00.005\n" +
                  stamped("2026-12-20T14:08:00.005") +
                  "2026-12-20T14:08:01.000 <: from a program\n");
}

// The run line stays one line whatever the script is named.
TEST_F(LogFile, TheRunLineShowsControlsInTheScriptsName) {
    ScopedTimeZone zone("UTC0");
    makeLoggedRun("/jobs/a\nb\x7f.pmb", true);
    scriptRun->start();
    const std::string all = written();
    EXPECT_EQ(all.substr(0, all.find('\n') + 1),
              "1970-01-01T00:00:00.000 run of /jobs/a?b?.pmb started 1970-01-01T00:00:00.000\n");
}

}  // namespace
