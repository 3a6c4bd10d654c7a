// A jump reads the script from its first line to the label: it should cost
// one pass over the file's head and no more. Jumps 1,000 times to the last
// line of a 100,000-line script and compares a jump with one plain pass
// over the same file (our reader, and a raw scan for line ends).
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "colorlog/ColMemo.h"
#include "platform/Dialogs.h"
#include "platform/TextFile.h"
#include "platform/Timer.h"
#include "runner/Unit1.h"

namespace {
constexpr int kLines = 100000;
constexpr int kJumps = 1000;

double msSince(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    std::string path = dir.filePath("long.pmb").toStdString();
    {
        std::ofstream f(path, std::ios::binary);
        for (int i = 1; i < kLines; ++i) f << "SAY;filler line " << i << " of the script;\r\n";
        f << "LABEL;LAST;\r\n";
    }

    platform::TScriptedDialogs dialogs;
    TForm1 form(platform::TCommandLine{"/usr/bin/pimbrel", {path}}, dialogs);
    form.show();
    form.Timer1->setEnabled(false);  // the jumps are made here, not by the pump
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kJumps; ++i) form.Operation("GOTO;last;");
    double jump = msSince(t) / kJumps;
    bool found = form.Memo1->store().line(form.Memo1->store().lineCount() - 1) == " :LAST";

    platform::TTextFile file;
    file.open(path);
    std::string line;
    t.restart();
    for (int i = 0; i < 100; ++i) {
        file.rewind();
        while (!file.eof()) file.readLine(line);
    }
    double pass = msSince(t) / 100;

    std::ifstream raw(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(raw)),
                            std::istreambuf_iterator<char>());
    t.restart();
    std::size_t ends = 0;
    for (int i = 0; i < 100; ++i)
        for (const char* p = bytes.data();
             (p = static_cast<const char*>(
                  std::memchr(p, '\r', std::size_t(bytes.data() + bytes.size() - p))));
             ++p)
            ++ends;
    double floor = msSince(t) / 100;

    std::printf("goto: %d jumps to the last line of a %d-line script (%zu bytes)%s\n", kJumps,
                kLines, bytes.size(), found ? "" : "  (label NOT found)");
    std::printf("  one jump (GOTO)              %8.3f ms\n", jump);
    std::printf("  one pass, TTextFile lines    %8.3f ms   jump/pass %.2f\n", pass, jump / pass);
    std::printf("  one pass, memchr for CR      %8.3f ms   jump/scan %.2f (%zu)\n", floor,
                jump / floor, ends / 100);
    std::printf("  %d jumps in %.2f s  %s (target: a jump costs one pass, ratio <= 1.5)\n", kJumps,
                jump * kJumps / 1000, jump / pass <= 1.5 ? "PASS" : "FAIL");
    return 0;
}
