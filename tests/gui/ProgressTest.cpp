// The panel shows how far a long command has come: a copy's files, bytes,
// rate, time left and the bar of a large file, a console program's time
// and lines; and nothing once the command has ended.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <fstream>

#include "FormFixture.h"

namespace {

using Lines = std::vector<std::string>;
constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;

class Progress : public FormFixture {
protected:
    void SetUp() override { makeForm({"/jobs/daily.pmb"}); }
    std::string panelText() const { return form->progressText()->text().toStdString(); }
};

// 50 MiB at 10 MiB/s on a slowed fake: each MiB moves the run's clock on by
// 100 ms, and the panel is read while the copy goes on.
TEST_F(Progress, TheCopyOfALargeFileShowsItsCountsRateAndBarThenNothing) {
    ASSERT_TRUE(files.addFile("/src/a", "aaaa"));
    ASSERT_TRUE(files.addFile("/src/b", "bbbb"));
    ASSERT_TRUE(files.addFile("/src/big", ""));
    ASSERT_TRUE(files.setSize("/src/big", 50 * kMiB));
    ASSERT_TRUE(files.addFolder("/dst"));
    struct Moment {
        std::uint64_t copied;  // the panel is read before this MiB is reported
        std::string text;
        bool bar;
        int percent;
    };
    const Moment moments[] = {
        // Before a second has passed: no rate yet, no bar.
        {6 * kMiB, "Copied 2 of 3 files, 5.0 MiB of 50.0 MiB", false, 0},
        {26 * kMiB, "Copied 2 of 3 files, 25.0 MiB of 50.0 MiB, 10.0 MiB/s, 3 s left", true, 50},
        {50 * kMiB, "Copied 2 of 3 files, 49.0 MiB of 50.0 MiB, 10.0 MiB/s, 1 s left", true, 98},
    };
    std::vector<Moment> seen;
    files.slowCopies(kMiB, [&](std::uint64_t copied) {
        if (copied < kMiB) return;  // the small files take no time
        clock.set(clock.now() + std::chrono::milliseconds(100));
        for (const Moment& m : moments)
            if (m.copied == copied)
                seen.push_back(
                    {copied, panelText(), !form->fileBar()->isHidden(), form->fileBar()->value()});
    });
    EXPECT_EQ(run("COPY;/src;/dst;*;"),
              (Lines{"* from /SRC to /DST", "/SRC/* -> /DST/*", "Target drive /:", "Scanning...",
                     "New /SRC/a in /DST/", "New /SRC/b in /DST/", "New /SRC/big in /DST/"}))
        << "the log is as it was";
    ASSERT_EQ(seen.size(), std::size(moments));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(moments[i].copied / kMiB);
        EXPECT_EQ(seen[i].text, moments[i].text);
        EXPECT_EQ(seen[i].bar, moments[i].bar);
        if (moments[i].bar) {
            EXPECT_EQ(seen[i].percent, moments[i].percent);
        }
    }
    EXPECT_EQ(panelText(), "") << "cleared at the command's end";
    EXPECT_TRUE(form->fileBar()->isHidden());
}

// A copy done within a tenth of a second shows nothing at all.
TEST_F(Progress, AQuickCopyShowsNothing) {
    ASSERT_TRUE(files.addFile("/src/a", "aaaa"));
    ASSERT_TRUE(files.addFolder("/dst"));
    int shown = 0;
    QObject::connect(scriptRun.get(), &TScriptRun::progressChanged, form.get(),
                     [&](const TWorkProgress&) { ++shown; });
    run("COPY;/src;/dst;*;");
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(panelText(), "");
}

// A console program: its time by the run's clock and the lines it wrote,
// until its block closes.
TEST_F(Progress, AConsoleProgramShowsItsTimeAndLines) {
    runFiles = &diskLayer;
    env.set("PATH", qEnvironmentVariable("PATH").toStdString());
    makeForm({"/jobs/daily.pmb"});
    // The time runs in steps of ten seconds, each shown when it is reached.
    auto waitUntil = [&](auto done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 25000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    };
    QTemporaryDir dir;
    const std::string program = dir.filePath("two-lines").toStdString();
    std::ofstream(program) << "echo one\necho two\nexec sleep 30\n";
    run("RUNDOS;sh;" + program + ";");
    ASSERT_TRUE(waitUntil([&] { return logged("<: two"); }));
    clock.set(clock.now() + std::chrono::seconds(75));
    EXPECT_TRUE(waitUntil([&] {
        return panelText() == "Running for 1 min 10 s, 2 lines captured";
    })) << panelText();
    scriptRun->clickAction();  // "Stop"
    ASSERT_TRUE(waitUntil([&] { return logged("DOS Console :>"); }));
    EXPECT_EQ(panelText(), "") << "cleared at the program's end";
}

}  // namespace
