// The line pump against its schedule: one line per tick of 10 ms, never
// faster and hardly slower. Runs the built program in console mode on a
// script of 500 SAY lines, times the log from its first script line to its
// last as they arrive (the start-up of the process is left out), and prints
// the median of several runs against the 499 ticks between them.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    constexpr int kLines = 500;
    constexpr double kTickMs = 10.0;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    QTemporaryDir dir;
    QString script = dir.filePath("say500.pmb");
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    for (int i = 1; i <= kLines; ++i)
        f.write(QByteArray("SAY;line ") + QByteArray::number(i) + ";\r\n");
    f.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    const QByteArray first = "line 1\n";
    const QByteArray last = "line " + QByteArray::number(kLines) + "\n";
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(PIMBREL_BINARY, {"--console", script});
        QByteArray out;
        QElapsedTimer clock;
        double firstAt = -1, lastAt = -1;
        clock.start();
        while (lastAt < 0 && p.waitForReadyRead(10000)) {
            out += p.readAllStandardOutput();
            const double now = double(clock.nsecsElapsed()) / 1e6;
            if (firstAt < 0 && out.contains(first)) firstAt = now;
            if (out.contains(last)) lastAt = now;
        }
        p.waitForFinished(10000);
        out += p.readAllStandardOutput();
        const int lines = int(out.count('\n'));
        if (firstAt < 0 || lastAt < 0 || lines != kLines + 2) {
            std::printf("pump: run %d logged %d lines, expected %d; no figure\n", r + 1, lines,
                        kLines + 2);
            return 1;
        }
        times.push_back(lastAt - firstAt);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double ideal = (kLines - 1) * kTickMs;
    const double ratio = median / ideal;
    const char* verdict = ratio < 0.99   ? "FAIL: faster than one line per tick"
                          : ratio > 1.05 ? "FAIL: slower than the schedule"
                                         : "PASS";
    std::printf("pump: %d SAY lines in console mode, median of %d runs\n", kLines, runs);
    std::printf("  first to last script line  %8.0f ms\n", median);
    std::printf("  %d ticks of %.0f ms        %8.0f ms\n", kLines - 1, kTickMs, ideal);
    std::printf("  ratio %.3f  %s (target: 0.99 to 1.05)\n", ratio, verdict);
    return 0;
}
