// The line pump against its schedule: a script of 500 SAY lines must run in
// 500 ticks of 10 ms. Runs the built program in console mode several times
// and prints the time it took against the 5.0 s the ticks alone take.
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
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    QTemporaryDir dir;
    QString script = dir.filePath("say500.pmb");
    QFile f(script);
    f.open(QIODevice::WriteOnly);
    for (int i = 1; i <= kLines; ++i)
        f.write(QByteArray("SAY;line ") + QByteArray::number(i) + ";\r\n");
    f.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        QProcess p;
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(PIMBREL_BINARY, {"--console", script});
        p.waitForFinished(60000);
        times.push_back(double(t.elapsed()));
        int lines = p.readAllStandardOutput().count('\n');
        if (lines != kLines + 2)
            std::printf("warning: %d log lines, expected %d\n", lines, kLines + 2);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double ideal = kLines * kTickMs;
    const double ratio = median / ideal;
    std::printf("pump: %d SAY lines, median of %d runs\n", kLines, runs);
    std::printf("  pimbrel --console   %8.0f ms (whole process: start, %d ticks, end)\n", median,
                kLines);
    std::printf("  %d ticks of %.0f ms  %8.0f ms\n", kLines, kTickMs, ideal);
    std::printf("  ratio %.3f  %s (target: within 5%%)\n", ratio,
                ratio >= 0.95 && ratio <= 1.05 ? "PASS" : "FAIL");
    return 0;
}
