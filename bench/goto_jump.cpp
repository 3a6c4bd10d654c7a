// A jump reads the script from its first line to the label: it should cost
// one pass over the file's head and no more. Jumps to the last line of a
// 100,000-line script (ours) against one plain pass of our reader over the
// same file (the peer), alternated in blocks over 7 rounds; medians, and a
// raw memchr scan for line ends as the floor.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "colorlog/ColorMemo.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/FileLayer.h"
#include "platform/PosixFileSystem.h"
#include "platform/ScriptedDialogs.h"
#include "platform/TextFile.h"
#include "platform/Timer.h"
#include "runner/Form1.h"
#include "runner/ScriptRun.h"

namespace {
// The label line counts as one of these: the loop below writes 99,999 filler lines and LABEL;LAST;
// makes the 100,000th.
constexpr int kLines = 100000;
constexpr int kPerBlock = 50;
constexpr int kRounds = 7;

double msSince(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// Takes its own copy, so sorting leaves the caller's rounds in order. It needs at least one value,
// and an odd count gives a true middle: with 7 rounds, index 3.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform while QApplication is constructed, so this must come first; the bench
    // then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    std::string path = dir.filePath("long.pmb").toStdString();
    {
        // The inner scope closes the stream, so the whole script is on disk before anything opens
        // it.
        std::ofstream f(path, std::ios::binary);
        for (int i = 1; i < kLines; ++i) f << "SAY;filler line " << i << " of the script;\r\n";
        f << "LABEL;LAST;\r\n";
    }

    platform::TScriptedDialogs dialogs;
    platform::TMemoryEnvironment env;
    platform::TPosixFileSystem disk;
    platform::TFileLayer files(disk);
    TScriptRun run(platform::TCommandLine{"/usr/bin/pimbrel", {path}},
                   {dialogs, env, platform::systemClock(), files});
    TForm1 form(run);
    form.show();
    run.pumpTimer().setEnabled(false);  // the jumps are made here, not by the pump

    platform::TTextFile file;
    file.open(path);
    std::string line;
    std::vector<double> jumps, passes;
    std::size_t linesPerPass = 0;
    bool found = true;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kPerBlock; ++i) run.Operation("GOTO;last;");
        jumps.push_back(msSince(t) / kPerBlock);
        // Checked after the block's time is taken, so the check costs the jumps nothing. One
        // failed round keeps `found` false to the end.
        found = found && run.state().Ready &&
                form.logView()->store().line(form.logView()->store().lineCount() - 1) == " :LAST";

        t.restart();
        for (int i = 0; i < kPerBlock; ++i) {
            file.rewind();
            // Reset on each pass, so the check after the rounds sees one pass's lines and not the
            // sum of 50.
            linesPerPass = 0;
            while (!file.eof()) {
                file.readLine(line);
                ++linesPerPass;
            }
        }
        passes.push_back(msSince(t) / kPerBlock);
    }
    if (!found || linesPerPass != std::size_t(kLines)) {
        std::printf("goto: the jump did not land (%s) or the pass read %zu lines; no figure\n",
                    found ? "landed" : "NOT landed", linesPerPass);
        return 1;
    }

    std::ifstream raw(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(raw)),
                            std::istreambuf_iterator<char>());
    QElapsedTimer t;
    t.start();
    std::size_t ends = 0;
    // Each hit moves p one past its CR, or memchr would find the same one for ever. The length
    // left shrinks with p, and a null result ends the pass.
    for (int i = 0; i < kPerBlock; ++i)
        for (const char* p = bytes.data();
             (p = static_cast<const char*>(
                  std::memchr(p, '\r', std::size_t(bytes.data() + bytes.size() - p))));
             ++p)
            ++ends;
    const double floor = msSince(t) / kPerBlock;

    const double jump = median(jumps), pass = median(passes);
    std::printf(
        "goto: jumps to the last line of a %d-line script (%zu bytes), medians of %d "
        "alternated blocks of %d\n",
        kLines, bytes.size(), kRounds, kPerBlock);
    std::printf("  one jump (GOTO)              %8.3f ms\n", jump);
    std::printf("  one pass, TTextFile lines    %8.3f ms   jump/pass %.2f\n", pass, jump / pass);
    // `ends` adds up over all 50 passes, so 5,000,000 hits print as 100,000, one for each line.
    std::printf("  one pass, memchr for CR      %8.3f ms   jump/scan %.2f (%zu ends)\n", floor,
                jump / floor, ends / kPerBlock);
    // The verdict is printed only: a FAIL still exits with 0, while 1 means that no figure was
    // given.
    std::printf("  %s (target: a jump costs one pass, ratio <= 1.5)\n",
                jump / pass <= 1.5 ? "PASS" : "FAIL");
    return 0;
}
