// INPUT of one long line on standard input, against `head -n 1` reading the
// same line from the same pipe. Runs the built program in console mode on a
// script of one INPUT and prints the median of several runs of each, and
// their ratio. The program logs the answer once ("Set V=..."), so its side
// holds a few copies of the line; what this row watches is that the time
// grows with the line, not with its square.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Feeds `line` to the program's standard input in pieces, as a pipe does, and
// reads its output until it ends: the time in ms, or -1 when it failed.
double timeRun(const QString& program, const QStringList& args, const QByteArray& line,
               const QProcessEnvironment& env, qint64 wantOut) {
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    p.start(program, args);
    if (!p.waitForStarted()) return -1;
    p.write(line);
    p.closeWriteChannel();
    qint64 got = 0;
    while (p.state() != QProcess::NotRunning || p.bytesAvailable() > 0) {
        p.waitForReadyRead(100);
        got += p.readAllStandardOutput().size();
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    return got >= wantOut ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int megabytes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 32;
    const QByteArray line = QByteArray(qsizetype(megabytes) << 20, 'x') + "\n";

    QTemporaryDir dir;
    const QString script = dir.filePath("input.pmb");
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write("INPUT;Line;V;\r\n");
    f.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    std::vector<double> ours, peer;
    for (int r = 0; r < runs; ++r) {
        const double a = timeRun(PIMBREL_BINARY, {"--console", script}, line, env, line.size() - 1);
        const double b = timeRun("head", {"-n", "1"}, line, env, line.size());
        if (a < 0 || b < 0) {
            std::printf("input: run %d did not give the line back; no figure\n", r + 1);
            return 1;
        }
        ours.push_back(a);
        peer.push_back(b);
    }
    std::sort(ours.begin(), ours.end());
    std::sort(peer.begin(), peer.end());
    const double a = ours[ours.size() / 2], b = peer[peer.size() / 2];
    std::printf("input: one line of %d MiB on standard input, median of %d runs\n", megabytes,
                runs);
    std::printf("  INPUT in console mode  %8.0f ms\n", a);
    std::printf("  head -n 1              %8.0f ms\n", b);
    std::printf("  ratio %.1f\n", a / b);
    return 0;
}
