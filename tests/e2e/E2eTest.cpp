// End-to-end: scripts run through the built program in console mode, their
// standard output compared with the expected log.
//
// A case is cases/NAME.pmb with cases/NAME.out, the expected standard output,
// and optionally:
//   NAME.args    the arguments, one per line (default: the script's path)
//   NAME.in      standard input
//   NAME.status  the expected exit status (default 0)
//   NAME.env     VAR=VALUE lines added to the environment
// In .args and .out, @SCRIPT@ is the script's path, @SCRIPTDIR@ its folder
// with a final "/", @EXE@ the program's path and @EXENAME@ its file name.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <memory>

namespace {

const QString kBinary = QStringLiteral(PIMBREL_BINARY);
const QString kCases = QStringLiteral(PIMBREL_E2E_DIR "/cases");

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray substitute(QByteArray text, const QString& script) {
    QString exe = QFileInfo(kBinary).canonicalFilePath();
    text.replace("@SCRIPTDIR@", (QFileInfo(script).path() + "/").toUtf8());
    text.replace("@SCRIPT@", script.toUtf8());
    text.replace("@EXENAME@", QFileInfo(exe).fileName().toUtf8());
    text.replace("@EXE@", exe.toUtf8());
    return text;
}

struct RunResult {
    QByteArray out, err;
    int status = -1;
    bool finished = false;
};

QProcessEnvironment consoleEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("NO_COLOR");
    return env;
}

RunResult runProgram(const QStringList& args, const QByteArray& input,
                     QProcessEnvironment env = consoleEnvironment(), int timeoutMs = 30000) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(kBinary, args);
    RunResult r;
    if (!p.waitForStarted()) return r;
    p.write(input);
    p.closeWriteChannel();
    r.finished = p.waitForFinished(timeoutMs);
    if (!r.finished) {
        p.kill();
        p.waitForFinished();
    }
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

std::vector<std::string> caseNames() {
    std::vector<std::string> names;
    for (const QString& f : QDir(kCases).entryList({"*.pmb"}, QDir::Files, QDir::Name))
        names.push_back(QFileInfo(f).completeBaseName().toStdString());
    return names;
}

class ScriptCase : public ::testing::TestWithParam<std::string> {};

TEST_P(ScriptCase, LogMatches) {
    const QString base = kCases + "/" + QString::fromStdString(GetParam());
    const QString script = base + ".pmb";
    QStringList args{script};
    if (QFile::exists(base + ".args")) {
        args.clear();
        QByteArray list = substitute(readAll(base + ".args"), script);
        for (const QByteArray& a : list.split('\n'))
            if (!a.isEmpty()) args << QString::fromUtf8(a);
    }
    QProcessEnvironment env = consoleEnvironment();
    for (const QByteArray& line : readAll(base + ".env").split('\n')) {
        int eq = line.indexOf('=');
        if (eq > 0)
            env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    int expectedStatus = 0;
    if (QFile::exists(base + ".status"))
        expectedStatus = readAll(base + ".status").trimmed().toInt();

    RunResult r = runProgram(args, readAll(base + ".in"), env);
    ASSERT_TRUE(r.finished) << "the program did not end; output so far:\n" << r.out.toStdString();
    EXPECT_EQ(r.out.toStdString(), substitute(readAll(base + ".out"), script).toStdString())
        << "stderr:\n"
        << r.err.toStdString();
    EXPECT_EQ(r.status, expectedStatus);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptCase, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<std::string>& c) { return c.param; });

// Inputs too big or too odd to keep as files.
class BadInput : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString write(const QString& name, const QByteArray& bytes) {
        QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

TEST_F(BadInput, TenMegabyteLineIsOneUnknownCommand) {
    QByteArray line(10 * 1024 * 1024, 'x');
    QString path = write("big.pmb", "SAY;before;\r\n" + line + "\r\nSAY;after;\r\n");
    RunResult r = runProgram({path}, {});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 0);
    QList<QByteArray> lines = r.out.split('\n');
    ASSERT_EQ(lines.size(), 6);  // start, path, before, error, after, and the final ""
    EXPECT_EQ(lines[2], "before");
    EXPECT_EQ(lines[3], "ERROR: Unknown command (" + line + ")");
    EXPECT_EQ(lines[4], "after");
}

TEST_F(BadInput, RandomBytesRunToTheEnd) {
    QByteArray bytes;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        char c = char(seed >> 24);
        if (c == '\x1a') c = ';';  // a Ctrl-Z would end the script early
        bytes += c;
    }
    QString path = write("random.pmb", bytes);
    RunResult r = runProgram({path}, {});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.startsWith("Pimbrel start...\n"));
}

TEST_F(BadInput, FolderAsScriptCannotBeFound) {
    RunResult r = runProgram({dir.path()}, {});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.contains("ERROR: Can not find " + dir.path().toUtf8() + "\n"));
    EXPECT_TRUE(r.out.endsWith("Script halt\n"));
}

TEST(ConsoleMode, LogFileGetsTheSameLines) {
    QTemporaryDir dir;
    QString log = dir.filePath("run.log");
    QString script = kCases + "/hello.pmb";
    RunResult r = runProgram({"--log", log, "--", script}, {});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(readAll(log), r.out);
    RunResult again = runProgram({"--log=" + log, script}, {});
    EXPECT_EQ(readAll(log), r.out + again.out) << "the log file is appended to";
}

TEST(ConsoleMode, WrongOptionsAreRefused) {
    for (const QStringList& args :
         {QStringList{"--colour"}, QStringList{"--color=red", "x.pmb"}, QStringList{"--log"}}) {
        RunResult r = runProgram(args, {});
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.contains("Usage:"));
    }
}

// The program running in console mode while a test talks to it: standard
// input stays open until closeInput(), the output is read as it comes.
class LiveProgram {
public:
    // Runs `script`, or a script of `bytes` written to a temporary folder.
    explicit LiveProgram(const QString& path) { start(path); }
    static std::unique_ptr<LiveProgram> withScript(const QByteArray& bytes) {
        auto dir = std::make_unique<QTemporaryDir>();
        QString path = dir->filePath("live.pmb");
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
        f.close();
        auto live = std::make_unique<LiveProgram>(path);
        live->dir_ = std::move(dir);
        return live;
    }
    ~LiveProgram() {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
    }

    bool started() { return p.waitForStarted(); }
    // Reads until `text` has come `count` times in all.
    bool waitFor(const QByteArray& text, int count = 1) {
        while (out.count(text) < count && p.waitForReadyRead(10000)) out += p.readAll();
        return out.count(text) >= count;
    }
    void signal(int signo) { ::kill(pid_t(p.processId()), signo); }
    void type(const QByteArray& line) { p.write(line); }
    void closeInput() { p.closeWriteChannel(); }
    // The exit status once the program has ended, -1 when it did not.
    int finish(int timeoutMs = 10000) {
        if (!p.waitForFinished(timeoutMs)) return -1;
        out += p.readAll();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    bool stillRunningAfter(int ms) { return !p.waitForFinished(ms); }

    QString script;
    QByteArray out;

private:
    void start(const QString& path) {
        script = path;
        p.setProcessEnvironment(consoleEnvironment());
        p.start(kBinary, {path});
    }
    std::unique_ptr<QTemporaryDir> dir_;
    QProcess p;
};

// A signal ends a program that waits for a click on "Close".
TEST(ConsoleMode, SignalsEndTheProgramWith128PlusTheSignal) {
    for (int signo : {SIGTERM, SIGINT}) {
        LiveProgram live(kCases + "/show.pmb");
        ASSERT_TRUE(live.started());
        ASSERT_TRUE(live.waitFor("Job canceled\n"));
        live.signal(signo);
        EXPECT_EQ(live.finish(), 128 + signo);
    }
}

// SIGUSR1 is "Run now": the script runs again below the first run's log.
TEST(ConsoleMode, Sigusr1RunsTheScriptAgain) {
    LiveProgram live(kCases + "/show.pmb");
    ASSERT_TRUE(live.started());
    ASSERT_TRUE(live.waitFor("Job canceled\n"));
    live.signal(SIGUSR1);
    ASSERT_TRUE(live.waitFor("Job canceled\n", 2));
    EXPECT_EQ(live.out.count("Pimbrel start...\n"), 2);
    live.closeInput();  // the end of input clicks "Close"
    EXPECT_EQ(live.finish(), 0);
}

// A script with REPEAT waits hidden at its end; SIGUSR1 runs it again at
// once, and the repeat pending from each run is dropped by the next.
TEST(ConsoleMode, RepeatWaitsAndSigusr1RunsAgain) {
    auto live = LiveProgram::withScript("SAY;run;\r\nREPEAT;1;\r\n");
    ASSERT_TRUE(live->started());
    const QByteArray repeat = "Repeat after 1 min.\n";
    ASSERT_TRUE(live->waitFor(repeat));
    EXPECT_TRUE(live->stillRunningAfter(300)) << "a pending repeat keeps the program waiting";
    live->signal(SIGUSR1);
    ASSERT_TRUE(live->waitFor(repeat, 2));
    live->signal(SIGUSR1);
    ASSERT_TRUE(live->waitFor(repeat, 3));
    EXPECT_EQ(live->out.count("Pimbrel start...\n"), 3);
    live->signal(SIGTERM);
    EXPECT_EQ(live->finish(), 128 + SIGTERM);
}

// "Run now" while a question waits: the question of the abandoned run takes
// no line of input; the answer typed after the restart reaches the question
// the new run asks.
TEST(ConsoleMode, AnAnswerTypedAfterARestartReachesTheNewQuestion) {
    auto live =
        LiveProgram::withScript("ASK;go on?;DONE;\r\nSAY;no;\r\nLABEL;DONE;\r\nSAY;yes;\r\n");
    ASSERT_TRUE(live->started());  // nothing typed yet
    ASSERT_TRUE(live->waitFor("Query: GO ON?\n"));
    live->signal(SIGUSR1);
    ASSERT_TRUE(live->waitFor("Query: GO ON?\n", 2));
    live->type("y\n");
    EXPECT_EQ(live->finish(), 0);
    const QByteArray& out = live->out;
    const QByteArray second = out.mid(out.lastIndexOf("Pimbrel start...\n"));
    EXPECT_EQ(second.toStdString(), ("Pimbrel start...\n" + live->script +
                                     "\nQuery: GO ON?\nRESULT: Answer is \"Yes\"\n"
                                     "Go to DONE\n :DONE\nyes\n")
                                        .toStdString());
    EXPECT_EQ(out.count("RESULT:"), 1) << out.toStdString();
}

// The window, on a real X server: its title is the caption and nothing else.
TEST(WindowMode, TitleIsTheCaptionExactly) {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString xwininfo = QStandardPaths::findExecutable("xwininfo");
    if (xvfb.isEmpty() || xwininfo.isEmpty()) GTEST_SKIP() << "needs Xvfb and xwininfo";
    int display = 77;
    while (QFile::exists(QString("/tmp/.X11-unix/X%1").arg(display)) && display < 120) ++display;
    QProcess server;
    server.start(xvfb,
                 {QString(":%1").arg(display), "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
    ASSERT_TRUE(server.waitForStarted());
    for (int i = 0; i < 100 && !QFile::exists(QString("/tmp/.X11-unix/X%1").arg(display)); ++i)
        QThread::msleep(50);
    QProcessEnvironment env = consoleEnvironment();
    env.insert("DISPLAY", QString(":%1").arg(display));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(kBinary, {kCases + "/show.pmb"});
    ASSERT_TRUE(program.waitForStarted());
    QByteArray tree;
    for (int i = 0; i < 100 && !tree.contains("Korvessa"); ++i) {
        QThread::msleep(100);
        QProcess info;
        info.setProcessEnvironment(env);
        info.start(xwininfo, {"-root", "-tree"});
        info.waitForFinished(5000);
        tree = info.readAllStandardOutput();
    }
    ::kill(pid_t(program.processId()), SIGTERM);
    program.waitForFinished(10000);
    server.terminate();
    server.waitForFinished(10000);
    ASSERT_TRUE(tree.contains("Korvessa")) << tree.toStdString();
    EXPECT_TRUE(tree.contains("\"Korvessa Pimbrel 2.0\": (")) << tree.toStdString();
    EXPECT_FALSE(tree.contains("Korvessa Pimbrel 2.0 ")) << tree.toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
