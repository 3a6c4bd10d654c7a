// End-to-end: scripts run through the built program in console mode, their
// standard output compared with the expected log.
//
// A case is cases/NAME.pmb with cases/NAME.out, the expected standard output,
// and optionally:
//   NAME.args    the arguments, one per line (default: the script's path)
//   NAME.in      standard input
//   NAME.status  the expected exit status (default 0)
//   NAME.env     VAR=VALUE lines added to the environment; in a value,
//                @WORK@ is the working folder and @PATH@ the test's own PATH
//   NAME.err     the expected standard error
//   NAME.files   what the working folder holds before the run, one entry a
//                line: "dir PATH", "file PATH BYTES", "readonly PATH",
//                "program PATH BYTES" for a file its owner may run,
//                "fifo PATH", "link PATH TARGET", "script PATH" for a copy
//                of the case's script, "time PATH DATE" for a modification
//                time as touch -d reads it, or "sparse PATH SIZE BYTES" for a
//                file of SIZE bytes that are a hole but for BYTES at its end
//   NAME.tree    what the working folder holds after the run (see treeOf);
//                a first line "# times" adds each file's modification time
// The environment variable WORK holds the working folder.
// Each case runs in a new empty working folder. In .args, .out and .err,
// @SCRIPT@ is the script's path, @SCRIPTDIR@ its folder with a final "/",
// @EXE@ the program's path, @EXENAME@ its file name and @WORK@ the working
// folder. BYTES and the file contents in .tree use C escapes for CR, LF,
// the backslash and any byte as \xHH.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <cstring>
#include <fstream>
#include <functional>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <memory>

#include "XvfbDisplay.h"

namespace {

const QString kBinary = QStringLiteral(PIMBREL_BINARY);
const QString kCases = QStringLiteral(PIMBREL_E2E_DIR "/cases");

// Sends `signo` to a started program, and to nothing once it has ended: its
// id is 0 then, and a kill of 0 would signal this test's process group.
void signalProgram(const QProcess& program, int signo) {
    if (const pid_t pid = pid_t(program.processId()); pid > 0) ::kill(pid, signo);
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file `path` made to hold `bytes`; false when it could not be written.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray substitute(QByteArray text, const QString& script, const QString& work = {}) {
    QString exe = QFileInfo(kBinary).canonicalFilePath();
    if (!work.isEmpty()) text.replace("@WORK@", work.toUtf8());
    text.replace("@SCRIPTDIR@", (QFileInfo(script).path() + "/").toUtf8());
    text.replace("@SCRIPT@", script.toUtf8());
    text.replace("@EXENAME@", QFileInfo(exe).fileName().toUtf8());
    text.replace("@EXE@", exe.toUtf8());
    return text;
}

// The cases that take tens of seconds run only when asked for.
bool slowTestsWanted() {
    return qEnvironmentVariable("PIMBREL_SLOW_TESTS") == "1";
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
                     QProcessEnvironment env = consoleEnvironment(), int timeoutMs = 30000,
                     const QString& workingFolder = {}) {
    QProcess p;
    p.setProcessEnvironment(env);
    if (!workingFolder.isEmpty()) p.setWorkingDirectory(workingFolder);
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

std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char c = text[++i];
        if (c == 'r')
            out += '\r';
        else if (c == 'n')
            out += '\n';
        else if (c == 'x' && i + 2 < text.size()) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

std::string escape(const std::string& bytes) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else if (c < 32 || c > 126)
            out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
        else
            out += char(c);
    }
    return out;
}

// Makes the entries a case's .files names, in `work`.
void arrange(const std::string& work, const QByteArray& list, const QString& script) {
    namespace fs = std::filesystem;
    for (const QByteArray& raw : list.split('\n')) {
        const std::string line = raw.toStdString();
        if (line.empty()) continue;
        const std::size_t space = line.find(' ');
        const std::string verb = line.substr(0, space);
        std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        std::string path = rest.substr(0, rest.find(' '));
        std::string argument = path.size() < rest.size() ? rest.substr(path.size() + 1) : "";
        const std::string at = work + "/" + unescape(path);
        if (verb == "dir") {
            fs::create_directories(at);
        } else if (verb == "file" || verb == "program" || verb == "script") {
            fs::create_directories(fs::path(at).parent_path());
            {
                std::ofstream f(at, std::ios::binary);
                f << (verb == "script" ? readAll(script).toStdString() : unescape(argument));
            }
            if (verb == "program")
                fs::permissions(at, fs::perms::owner_exec, fs::perm_options::add);
        } else if (verb == "readonly") {
            fs::permissions(
                at, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                fs::perm_options::remove);
        } else if (verb == "fifo") {
            ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0) << at;
        } else if (verb == "link") {
            fs::create_symlink(argument, at);
        } else if (verb == "time") {
            ASSERT_EQ(QProcess::execute("touch", {"-m", "-d", QString::fromStdString(argument),
                                                  QString::fromStdString(at)}),
                      0)
                << line;
        } else if (verb == "sparse") {
            const std::size_t blank = argument.find(' ');
            const std::uint64_t size = std::stoull(argument.substr(0, blank));
            const std::string tail =
                blank == std::string::npos ? "" : unescape(argument.substr(blank + 1));
            { std::ofstream f(at, std::ios::binary); }
            fs::resize_file(at, size - tail.size());
            std::ofstream(at, std::ios::binary | std::ios::app) << tail;
        } else {
            FAIL() << "unknown fixture line: " << line;
        }
    }
}

// The working folder after a run, one line per entry in byte order of the
// paths: "PATH/" for a folder, "PATH = BYTES" for a file (with " read-only"
// when it lacks the owner's write bit, and " @ TIME" when `times`), "PATH ->
// TARGET" for a link and "PATH |" for a fifo. A file over 1 MiB shows its
// size and its last 16 bytes instead of its bytes.
std::string treeOf(const std::string& work, bool times) {
    namespace fs = std::filesystem;
    std::vector<std::string> lines;
    for (auto it = fs::recursive_directory_iterator(work); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string path = escape(fs::relative(it->path(), work).string());
        const fs::file_status st = it->symlink_status();
        if (fs::is_symlink(st)) {
            lines.push_back(path + " -> " + fs::read_symlink(it->path()).string());
        } else if (fs::is_directory(st)) {
            lines.push_back(path + "/");
        } else if (fs::is_fifo(st)) {
            lines.push_back(path + " |");
        } else {
            const std::uintmax_t size = fs::file_size(it->path());
            std::string line = path + " = ";
            if (size > (1u << 20)) {
                std::ifstream f(it->path(), std::ios::binary);
                f.seekg(std::streamoff(size - 16));
                std::string tail(16, '\0');
                f.read(tail.data(), 16);
                line += "(" + std::to_string(size) + " bytes ending " + escape(tail) + ")";
            } else {
                line += escape(readAll(QString::fromStdString(it->path())).toStdString());
            }
            if ((st.permissions() & fs::perms::owner_write) == fs::perms::none)
                line += " read-only";
            if (times) {
                struct stat info {};
                ::stat(it->path().c_str(), &info);
                char when[32];
                std::tm local{};
                ::localtime_r(&info.st_mtim.tv_sec, &local);
                std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
                line += std::string(" @ ") + when;
            }
            lines.push_back(line);
        }
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

class ScriptCase : public ::testing::TestWithParam<std::string> {};

TEST_P(ScriptCase, LogMatches) {
    const QString base = kCases + "/" + QString::fromStdString(GetParam());
    const QString script = base + ".pmb";
    QTemporaryDir workDir;
    ASSERT_TRUE(workDir.isValid());
    // The folder as getcwd() reports it, for the lines that show it.
    const QString work = QFileInfo(workDir.path()).canonicalFilePath();
    arrange(work.toStdString(), readAll(base + ".files"), script);
    QStringList args{script};
    if (QFile::exists(base + ".args")) {
        args.clear();
        QByteArray list = substitute(readAll(base + ".args"), script, work);
        for (const QByteArray& a : list.split('\n'))
            if (!a.isEmpty()) args << QString::fromUtf8(a);
    }
    QProcessEnvironment env = consoleEnvironment();
    env.insert("WORK", work);
    QByteArray variables = substitute(readAll(base + ".env"), script, work);
    variables.replace("@PATH@", qgetenv("PATH"));
    for (const QByteArray& line : variables.split('\n')) {
        int eq = line.indexOf('=');
        if (eq > 0)
            env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    int expectedStatus = 0;
    if (QFile::exists(base + ".status"))
        expectedStatus = readAll(base + ".status").trimmed().toInt();

    RunResult r = runProgram(args, readAll(base + ".in"), env, 30000, work);
    ASSERT_TRUE(r.finished) << "the program did not end; output so far:\n" << r.out.toStdString();
    EXPECT_EQ(r.out.toStdString(), substitute(readAll(base + ".out"), script, work).toStdString())
        << "stderr:\n"
        << r.err.toStdString();
    EXPECT_EQ(r.status, expectedStatus);
    if (QFile::exists(base + ".err")) {
        EXPECT_EQ(r.err.toStdString(),
                  substitute(readAll(base + ".err"), script, work).toStdString());
    }
    if (QFile::exists(base + ".tree")) {
        QByteArray tree = readAll(base + ".tree");
        const QByteArray timesHeader = "# times\n";
        const bool times = tree.startsWith(timesHeader);
        if (times) tree.remove(0, timesHeader.size());
        EXPECT_EQ(treeOf(work.toStdString(), times), tree.toStdString());
    }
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

// A device that never ends a line: the line is refused at the reader's
// limit with an error, and the run halts as for any script it cannot read.
TEST_F(BadInput, AnEndlessLineHaltsTheRun) {
    RunResult r = runProgram({"/dev/zero"}, {});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.toStdString(),
              "Pimbrel start...\n/dev/zero\n"
              "ERROR: Can not read /dev/zero: a line is longer than 268435456 bytes\n"
              "Script halt\n");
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

// Fields that name what a script rarely means: each gets its error line or
// does what it says to the entry it names, and nothing else is touched.
TEST_F(BadInput, OddFieldsFailAloneAndTouchOnlyWhatTheyName) {
    namespace fs = std::filesystem;
    const std::string work = QFileInfo(dir.path()).canonicalFilePath().toStdString() + "/work";
    fs::create_directories(work + "/keep/inner");
    for (const char* name : {"/keep/one", "/keep/Two.txt", "/../outside.txt"})
        std::ofstream(work + name) << "bytes";
    ASSERT_EQ(::mkfifo((work + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("loop", (work + "/loop").c_str()), 0);
    const std::string longName(4000, 'a');
    const std::string lines[] = {
        "WRITE;/dev/null;x;",
        "WRITE;fifo;x;",
        "MAKEDIR;" + longName + ";",
        "DEL;" + longName + "\\*;",
        "GOTODIR;loop\\x;",
        "CREATE;a\nb;",
        "CREATE;caf\xe9;",
        "WRITE;caf\xe9;x;",
        "DEL;keep\\*;",
        "CREATE;fifo;",
        "SAY;not reached;",
    };
    std::string script;
    for (const std::string& l : lines) script += l + "\r\n";
    std::ofstream(work + "/odd.pmb", std::ios::binary) << script;

    RunResult r =
        runProgram({"odd.pmb"}, {}, consoleEnvironment(), 30000, QString::fromStdString(work));
    ASSERT_TRUE(r.finished);
    const std::string upperLong(4000, 'A');
    const std::string expected =
        "Pimbrel start...\nodd.pmb\n"
        "Write to /dev/null: \"x\"\n"
        "ERROR: Can not write to fifo\n"
        "Create directory " +
        upperLong +
        "\n"
        "ERROR: Error creating directory " +
        upperLong +
        "\n"
        "Delete " +
        upperLong +
        "\\*\n"
        "ERROR: Error deleting " +
        upperLong +
        "\\\n"
        "Change directory LOOP\\X\n"
        "ERROR: Error changing directory LOOP\\X\n"
        "Create A?B\n"
        "Create CAF\xe9\n"
        "Write to caf\xe9: \"x\"\n"
        "Delete KEEP\\*\n"
        "ERROR: Error deleting KEEP\\.\n"
        "ERROR: Error deleting KEEP\\..\n"
        "ERROR: Error deleting KEEP\\inner\n"
        "Create FIFO\n";
    EXPECT_EQ(r.out.toStdString(), expected);
    EXPECT_EQ(r.err.toStdString(), "Pimbrel: I/O error 6 (No such device or address).\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(fs::is_fifo(work + "/fifo"));
    EXPECT_TRUE(fs::exists(work + "/A\nB"));
    std::ifstream written(work + "/CAF\xe9", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "x\r\n");
    EXPECT_TRUE(fs::is_directory(work + "/keep/inner"));
    EXPECT_FALSE(fs::exists(work + "/keep/one"));
    EXPECT_FALSE(fs::exists(work + "/keep/Two.txt"));
    EXPECT_EQ(readAll(QString::fromStdString(work + "/../outside.txt")), "bytes");
    fs::remove_all(work);  // QDir cannot spell a name that is not UTF-8
}

// A folder of many files with odd entries among them, and a folder copied
// onto itself: every plain file arrives, nothing else is taken, no byte is
// lost.
TEST_F(BadInput, ManyFilesOddEntriesAndACopyOntoItself) {
    if (!slowTestsWanted()) GTEST_SKIP() << "slow: run with PIMBREL_SLOW_TESTS=1";
    namespace fs = std::filesystem;
    const std::string work = QFileInfo(dir.path()).canonicalFilePath().toStdString();
    fs::create_directories(work + "/src");
    fs::create_directories(work + "/dst");
    fs::create_directories(work + "/same");
    constexpr int kFiles = 100000;
    for (int i = 0; i < kFiles; ++i) std::ofstream(work + "/src/f" + std::to_string(i)) << i;
    std::ofstream(work + "/src/two\nlines") << "lf";
    ASSERT_EQ(::mkfifo((work + "/src/pipe").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", work + "/src/device");
    for (const char* name : {"a", "b", "c"}) std::ofstream(work + "/same/" + name) << name;
    std::ofstream(work + "/run.pmb", std::ios::binary)
        << "COPYNEW;src;..\\dst;*.*;\r\nCOPY;..\\same;.;*.*;\r\nCOPYNEW;..\\nothing-here;.;*.*;"
           "\r\n";

    RunResult r =
        runProgram({"run.pmb"}, {}, consoleEnvironment(), 120000, QString::fromStdString(work));
    ASSERT_TRUE(r.finished) << "no hang";
    EXPECT_EQ(r.status, 1) << "the last line's folder is missing";
    EXPECT_EQ(r.out.count("\nNew SRC/"), kFiles + 1);
    EXPECT_FALSE(r.out.contains("ERROR: Error copying"));
    EXPECT_TRUE(r.out.endsWith("ERROR: Can not find source path ..\\NOTHING-HERE\n"));
    std::size_t copied = 0;
    for (const auto& entry : fs::directory_iterator(work + "/dst")) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entry.path()))) << entry.path();
        ++copied;
    }
    EXPECT_EQ(copied, std::size_t(kFiles + 1)) << "the fifo and the device are not copied";
    EXPECT_EQ(readAll(QString::fromStdString(work + "/dst/f99999")), "99999");
    EXPECT_EQ(readAll(QString::fromStdString(work + "/dst/two\nlines")), "lf");
    for (const char* name : {"a", "b", "c"})
        EXPECT_EQ(readAll(QString::fromStdString(work + "/same/" + name)), name);
    EXPECT_EQ(std::distance(fs::directory_iterator(work + "/same"), fs::directory_iterator{}), 3)
        << "no temporary file left";
}

// What others may plant on the machine: a name holding "\\" in a folder a
// script cleans, and a local folder that bears a network share's name.
// Neither leads a command outside what it names.
TEST_F(BadInput, PlantedNamesAndNetworkPathsTouchNothingOutside) {
    namespace fs = std::filesystem;
    const std::string work = QFileInfo(dir.path()).canonicalFilePath().toStdString();
    fs::create_directories(work + "/pub");
    fs::create_directories(work + "/private");
    fs::create_directories(work + "/srv/backup");
    std::ofstream(work + "/private/thesis.txt") << "mine";
    std::ofstream(work + "/pub/..\\private\\thesis.txt");
    std::ofstream(work + "/pub/old.txt") << "old";
    std::ofstream(work + "/srv/backup/keep") << "kept";
    std::string share = work + "/srv/backup/";
    std::replace(share.begin(), share.end(), '/', '\\');
    std::ofstream(work + "/run.pmb", std::ios::binary)
        << "DEL;pub\\*.*;\r\nDEL;\\" << share << "*.*;\r\nDEL;/" << work << "/srv/backup/keep;\r\n";

    RunResult r =
        runProgram({"run.pmb"}, {}, consoleEnvironment(), 30000, QString::fromStdString(work));
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 0);
    const std::string upperShare = QString::fromStdString(share).toUpper().toStdString();
    const std::string upperWork = QString::fromStdString(work).toUpper().toStdString();
    EXPECT_EQ(r.out.toStdString(),
              "Pimbrel start...\nrun.pmb\n"
              "Delete PUB\\*.*\n"
              "ERROR: Error deleting PUB\\.\n"
              "ERROR: Error deleting PUB\\..\n"
              "Delete \\" +
                  upperShare +
                  "*.*\n"
                  "ERROR: Error deleting \\" +
                  upperShare +
                  "\n"
                  "Delete /" +
                  upperWork +
                  "/SRV/BACKUP/KEEP\n"
                  "ERROR: Error deleting /" +
                  upperWork + "/SRV/BACKUP/\n");
    EXPECT_EQ(readAll(QString::fromStdString(work + "/private/thesis.txt")), "mine");
    EXPECT_FALSE(fs::exists(work + "/pub/..\\private\\thesis.txt")) << "the planted name itself";
    EXPECT_FALSE(fs::exists(work + "/pub/old.txt"));
    EXPECT_EQ(readAll(QString::fromStdString(work + "/srv/backup/keep")), "kept");
}

// A folder copied onto itself, also through a bind mount that gives it a
// second path: links and hard links stay as they were, no file is written.
TEST_F(BadInput, ACopyOntoItselfRewritesNothing) {
    namespace fs = std::filesystem;
    const std::string work = QFileInfo(dir.path()).canonicalFilePath().toStdString();
    fs::create_directories(work + "/same");
    fs::create_directories(work + "/alias");
    std::ofstream(work + "/same/a") << "a";
    ASSERT_EQ(::link((work + "/same/a").c_str(), (work + "/same/b").c_str()), 0);
    fs::create_symlink("a", work + "/same/c");
    const bool bound = QProcess::execute("mount", {"--bind", QString::fromStdString(work + "/same"),
                                                   QString::fromStdString(work + "/alias")}) == 0;
    std::ofstream(work + "/run.pmb", std::ios::binary)
        << "COPY;same;.;*.*;\r\nCOPY;.;..\\alias;*.*;\r\n";  // the first ends in same
    struct stat before {};
    ASSERT_EQ(::lstat((work + "/same/a").c_str(), &before), 0);

    RunResult r =
        runProgram({"run.pmb"}, {}, consoleEnvironment(), 30000, QString::fromStdString(work));
    if (bound) QProcess::execute("umount", {QString::fromStdString(work + "/alias")});
    ASSERT_TRUE(r.finished);
    auto equal = [](const std::string& from) {
        return "Scanning...\nFound equal " + from + "/a\nFound equal " + from + "/b\nFound equal " +
               from + "/c\n";
    };
    const std::string out = r.out.toStdString();
    EXPECT_NE(out.find("SAME/*.* -> ./*.*\nTarget drive .:\n" + equal("SAME")), std::string::npos)
        << out;
    if (bound) {
        EXPECT_NE(out.find("./*.* -> ..\\ALIAS/*.*\nTarget drive .:\n" + equal(".")),
                  std::string::npos)
            << out;
    }
    EXPECT_EQ(out.find("Update"), std::string::npos) << out;
    struct stat a {};
    struct stat b {};
    ASSERT_EQ(::lstat((work + "/same/a").c_str(), &a), 0);
    ASSERT_EQ(::lstat((work + "/same/b").c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, before.st_ino) << "not rewritten";
    EXPECT_EQ(a.st_ino, b.st_ino) << "the hard link holds";
    EXPECT_EQ(a.st_nlink, 2u);
    EXPECT_TRUE(fs::is_symlink(work + "/same/c")) << "the link stays a link";
    if (!bound) GTEST_SKIP() << "the bind mount needs root; the plain case was checked";
}

// A target file system that fills up during a copy: the copy that did not
// fit is reported, the old target stays as it was, and no temporary file is
// left to take the space.
TEST(FullDisk, ACopyThatDoesNotFitLeavesTheTargetAsItWas) {
    namespace fs = std::filesystem;
    QTemporaryDir dir;
    const std::string work = QFileInfo(dir.path()).canonicalFilePath().toStdString();
    fs::create_directories(work + "/src");
    fs::create_directories(work + "/small");
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=256k", "tmpfs",
                                    QString::fromStdString(work + "/small")}) != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    std::ofstream(work + "/src/big.dat") << std::string(1 << 20, 'n');
    std::ofstream(work + "/src/note.txt") << "fits";
    std::ofstream(work + "/small/big.dat") << "old bytes";
    std::ofstream(work + "/run.pmb", std::ios::binary) << "COPY;src;..\\small;*.*;\r\n";

    RunResult r =
        runProgram({"run.pmb"}, {}, consoleEnvironment(), 30000, QString::fromStdString(work));
    const QByteArray big = readAll(QString::fromStdString(work + "/small/big.dat"));
    const QByteArray note = readAll(QString::fromStdString(work + "/small/note.txt"));
    const auto left =
        std::distance(fs::directory_iterator(work + "/small"), fs::directory_iterator{});
    QProcess::execute("umount", {QString::fromStdString(work + "/small")});
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(
        r.out.contains("Update SRC/big.dat in ..\\SMALL\nERROR: Error copying SRC/big.dat\n"))
        << r.out.toStdString();
    EXPECT_EQ(big, "old bytes");
    EXPECT_EQ(note, "fits") << "the space of the failed copy was given back";
    EXPECT_EQ(left, 2) << "no temporary file left";
}

// The lines of `text`, each without its "\n".
QList<QByteArray> linesOf(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
    return lines;
}

// Whether every line of `part` is a line of `whole`, in the same order.
bool isSubsequence(const QList<QByteArray>& part, const QList<QByteArray>& whole) {
    qsizetype at = 0;
    for (const QByteArray& line : part) {
        while (at < whole.size() && whole[at] != line) ++at;
        if (at == whole.size()) return false;
        ++at;
    }
    return true;
}

// --log on a disk that fills up while a program's output is logged, and
// has room again after DEL: the line the full disk cut is finished before
// anything else goes on, the lines after the space came back all arrive,
// the failure is told once, and the status says whether lines were lost.
TEST(FullDisk, ALogFileKeepsWholeLinesAndTellsWhatItLost) {
    struct Case {
        int lines;  // of the program, a few bytes each
        bool lost;  // more than a full disk waits with
    };
    for (const Case c : {Case{2000, false}, Case{40000, true}}) {
        SCOPED_TRACE(c.lines);
        QTemporaryDir dir;
        const std::string work = QFileInfo(dir.path()).canonicalFilePath().toStdString();
        const std::string small = work + "/small";
        std::filesystem::create_directories(small);
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs",
                                        QString::fromStdString(small)}) != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
        {
            // Fills the disk, then gives one page back: the log's first
            // write ends inside a line.
            const std::string filler = small + "/filler";
            const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            const std::string page(4096, 'f');
            off_t size = 0;
            while (::write(fd, page.data(), page.size()) == ssize_t(page.size())) size += 4096;
            ASSERT_EQ(::ftruncate(fd, size - 4096), 0);
            ::close(fd);
        }
        std::ofstream(work + "/run.pmb", std::ios::binary)
            << "RUNDOS;seq;1 " << c.lines << ";\r\nDEL;small\\filler;\r\nSAY;space again;\r\n";

        RunResult r = runProgram({"--log", "small/run.log", "run.pmb"}, {}, consoleEnvironment(),
                                 60000, QString::fromStdString(work));
        const QByteArray log = readAll(QString::fromStdString(small + "/run.log"));
        QProcess::execute("umount", {QString::fromStdString(small)});
        ASSERT_TRUE(r.finished);
        ASSERT_TRUE(r.out.endsWith("Delete SMALL\\FILLER\nspace again\n"))
            << r.out.right(200).toStdString();
        EXPECT_EQ(r.err.toStdString(),
                  "pimbrel: cannot write to small/run.log: No space left on device\n");
        EXPECT_TRUE(log.endsWith(r.out.mid(r.out.indexOf("space again\n"))))
            << "the lines after the space came back: " << log.right(200).toStdString();
        EXPECT_TRUE(isSubsequence(linesOf(log), linesOf(r.out)))
            << "every line whole and in its place";
        if (c.lost) {
            EXPECT_LT(log.size(), r.out.size());
            EXPECT_NE(r.status, 0) << "lines were lost";
        } else {
            EXPECT_TRUE(log == r.out) << "nothing lost";
            EXPECT_EQ(r.status, 0);
        }
    }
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

// A long command's progress goes to standard error alone: standard output
// (and so what a pipe or --log gets) is the same byte for byte with the line
// and without it.
// Long enough for the first show of a console program's progress, a second
// after its start, on a slow build.
const QByteArray kLongCommand = "RUNDOS;sleep;3;\r\nSAY;after;\r\n";

TEST(ConsoleMode, ProgressGoesToStandardErrorAndLeavesStandardOutputAlone) {
    QTemporaryDir dir;
    const QString script = dir.filePath("long.pmb");
    ASSERT_TRUE(writeFile(script, kLongCommand));
    const RunResult never = runProgram({"--progress=never", script}, {});
    const RunResult always = runProgram({"--progress=always", script}, {});
    const RunResult piped = runProgram({script}, {});  // auto: standard error is a pipe
    ASSERT_TRUE(never.finished && always.finished && piped.finished);
    EXPECT_EQ(always.out, never.out);
    EXPECT_EQ(piped.out, never.out);
    EXPECT_TRUE(never.out.contains("after"));
    EXPECT_TRUE(always.err.startsWith("\rRunning for 0 s, 0 lines captured\x1b[K"))
        << always.err.toStdString();
    EXPECT_TRUE(always.err.endsWith("\r\x1b[K")) << "erased before the next line";
    EXPECT_EQ(never.err, "");
    EXPECT_EQ(piped.err, "");
}

// With auto the line comes only when standard error is a terminal that can
// rewrite it: a pseudo-terminal here.
TEST(ConsoleMode, ProgressComesOnATerminalOnlyWithAuto) {
    QTemporaryDir dir;
    const QString script = dir.filePath("long.pmb");
    ASSERT_TRUE(writeFile(script, kLongCommand));
    struct {
        const char* what;
        QString option;
        QString term;
        bool line;
    } cases[] = {
        {"auto", "--progress=auto", "xterm", true},
        {"the default", "", "xterm", true},
        {"a dumb terminal", "", "dumb", false},
        {"never", "--progress=never", "xterm", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        const QString slave = QString::fromLocal8Bit(::ptsname(master));
        // Held open here too, so that what the program wrote stays readable
        // after it has ended.
        const int held = ::open(slave.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        QProcessEnvironment env = consoleEnvironment();
        env.insert("TERM", c.term);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardErrorFile(slave);
        QStringList args;
        if (!c.option.isEmpty()) args << c.option;
        p.start(kBinary, args << script);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_TRUE(p.readAllStandardOutput().contains("after"));
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        QByteArray terminal;
        char buf[4096];
        for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) terminal.append(buf, n);
        ::close(held);
        ::close(master);
        EXPECT_EQ(terminal.contains("\rRunning for 0 s, 0 lines captured\x1b[K"), c.line)
            << terminal.toStdString();
        if (c.line) {
            EXPECT_TRUE(terminal.endsWith("\r\x1b[K")) << "erased at the end";
        }
    }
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

// Console mode's offscreen platform is Pimbrel's own: the programs that RUN
// and RUNDOS start get the variables the user started Pimbrel with, and
// what SET changed, and a Qt program among them shows its windows.
TEST(ConsoleMode, ProgramsGetTheUsersEnvironmentNotOurPlatform) {
    struct {
        const char* name;
        const char* platform;  // the user's QT_QPA_PLATFORM, or none
        const char* set;       // a script line before the programs
        QByteArray seen;
    } cases[] = {
        {"none set", nullptr, "", "[unset]"},
        {"the user's own", "xcb", "", "[xcb]"},
        {"set by the script", nullptr, "SET;QT_QPA_PLATFORM;mine;\r\n", "[MINE]"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString work = QFileInfo(dir.path()).canonicalFilePath();
        const std::string helper = work.toStdString() + "/SHOWENV";
        std::ofstream(helper)
            << "#!/bin/sh\n"
               "v=\"[${QT_QPA_PLATFORM-unset}]\"\n"
               "if [ -n \"$1\" ]; then echo \"$v\" > \"$1.new\"; mv \"$1.new\" \"$1\";"
               " else echo \"$v\"; fi\n";
        ASSERT_EQ(::chmod(helper.c_str(), 0755), 0);
        std::ofstream(work.toStdString() + "/env.pmb", std::ios::binary)
            << c.set << "RUNDOS;./SHOWENV;;\r\nRUN;./SHOWENV;RUN.TXT;\r\n";
        QProcessEnvironment env = consoleEnvironment();
        env.remove("QT_QPA_PLATFORM");
        if (c.platform) env.insert("QT_QPA_PLATFORM", c.platform);
        RunResult r = runProgram({"env.pmb"}, {}, env, 30000, work);
        ASSERT_TRUE(r.finished) << c.name;
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("<: " + c.seen + "\n")) << c.name << "\n" << r.out.toStdString();
        const QString started = work + "/RUN.TXT";
        for (int i = 0; i < 200 && !QFile::exists(started); ++i) QThread::msleep(50);
        EXPECT_EQ(readAll(started).toStdString(), (c.seen + "\n").toStdString())
            << c.name << ": the program RUN started";
    }
}

// The program running in console mode while a test talks to it: standard
// input stays open until closeInput(), the output is read as it comes.
class LiveProgram {
public:
    // Runs `script`, or a script of `bytes` written to a temporary folder.
    explicit LiveProgram(const QString& path) { start({path}); }
    // Runs with these arguments in `workingFolder`.
    LiveProgram(const QStringList& args, const QString& workingFolder) {
        p.setWorkingDirectory(workingFolder);
        start(args);
    }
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
    // Reads until `text` has come `count` times in all. The output is
    // counted as it grows, each byte looked at about once: a run may write
    // tens of megabytes in many reads.
    bool waitFor(const QByteArray& text, int count = 1) {
        int found = 0;
        qsizetype from = 0;
        for (;;) {
            for (qsizetype at; (at = out.indexOf(text, from)) >= 0; from = at + text.size())
                ++found;
            if (found >= count) return true;
            from = std::max(from, out.size() - text.size() + 1);
            if (!p.waitForReadyRead(10000)) return false;
            out += p.readAll();
        }
    }
    void signal(int signo) { signalProgram(p, signo); }
    pid_t pid() { return pid_t(p.processId()); }
    void type(const QByteArray& line) { p.write(line); }
    void closeInput() { p.closeWriteChannel(); }
    // The exit status once the program has ended, -1 when it did not.
    int finish(int timeoutMs = 10000) {
        if (!p.waitForFinished(timeoutMs)) return -1;
        out += p.readAll();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    bool stillRunningAfter(int ms) { return !p.waitForFinished(ms); }
    // What the program wrote to standard error so far.
    QByteArray errors() { return p.readAllStandardError(); }

    QString script;
    QByteArray out;

private:
    void start(const QStringList& args) {
        script = args.value(0);
        p.setProcessEnvironment(consoleEnvironment());
        p.start(kBinary, args);
    }
    std::unique_ptr<QTemporaryDir> dir_;
    QProcess p;
};

// Whether process `pid` holds (blocks) `signo`, by its status's SigBlk mask.
bool holdsSignal(pid_t pid, int signo) {
    const QByteArray status = readAll(QString("/proc/%1/status").arg(pid));
    const qsizetype at = status.indexOf("\nSigBlk:");
    if (at < 0) return false;
    const qsizetype end = status.indexOf('\n', at + 1);
    bool ok = false;
    const qulonglong mask = status.mid(at + 8, end - at - 8).trimmed().toULongLong(&ok, 16);
    return ok && (mask >> (signo - 1) & 1) != 0;
}

// The libraries of the window system that process `pid` has loaded.
QStringList windowLibraries(pid_t pid) {
    QStringList found;
    const QByteArray maps = readAll(QString("/proc/%1/maps").arg(pid));
    for (const char* library : {"libQt6Gui", "libQt6Widgets", "libfontconfig", "libxcb"})
        if (maps.contains(library)) found << library;
    return found;
}

// A run in the terminal never loads the window system: not while it waits
// for the user, nor at its start or end.
TEST(ConsoleMode, NoLibraryOfTheWindowSystemIsLoaded) {
    LiveProgram live(kCases + "/show.pmb");
    ASSERT_TRUE(live.started());
    ASSERT_TRUE(live.waitFor("Job canceled\n"));
    ASSERT_TRUE(readAll(QString("/proc/%1/maps").arg(live.pid())).contains("libQt6Core"))
        << "the program's libraries can be read";
    EXPECT_EQ(windowLibraries(live.pid()).join(' ').toStdString(), "");
    live.closeInput();  // "Close"
    EXPECT_EQ(live.finish(), 0);
}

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

// A signal in the program's first moments, before its event loop runs, is
// kept for the run: SIGUSR1 is "Run now", not the end of the program.
TEST(ConsoleMode, ASignalAtTheStartIsKeptForTheRun) {
    // The program holds the signals first thing, long before its event
    // loop: the signal goes the moment they are held.
    for (int i = 0; i < 3; ++i) {
        LiveProgram live(kCases + "/show.pmb");
        ASSERT_TRUE(live.started());
        for (int waited = 0; waited < 10000 && !holdsSignal(live.pid(), SIGUSR1); ++waited)
            QThread::usleep(200);
        live.signal(SIGUSR1);
        ASSERT_TRUE(live.waitFor("Job canceled\n")) << "round " << i;
        live.signal(SIGTERM);
        EXPECT_EQ(live.finish(), 128 + SIGTERM) << "round " << i;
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

// Every run after the first shows the window again, which Qt's offscreen
// platform cannot raise: standard error carries only our prompts and
// errors, never that platform's remarks.
TEST(ConsoleMode, RunNowLeavesStandardErrorEmpty) {
    auto live = LiveProgram::withScript("SAY;run;\r\nREPEAT;1;\r\n");
    ASSERT_TRUE(live->started());
    const QByteArray repeat = "Repeat after 1 min.\n";
    ASSERT_TRUE(live->waitFor(repeat));
    live->signal(SIGUSR1);
    ASSERT_TRUE(live->waitFor(repeat, 2));
    live->signal(SIGUSR1);
    ASSERT_TRUE(live->waitFor(repeat, 3));
    live->signal(SIGTERM);
    EXPECT_EQ(live->finish(), 128 + SIGTERM);
    EXPECT_EQ(live->errors().toStdString(), "");
}

// A log as --timestamps writes it: each line's time stamp and the rest.
struct StampedLog {
    QStringList stamps, lines;
    QStringList unstamped;  // lines that lack a stamp
};

StampedLog splitStamps(const QByteArray& text) {
    static const QRegularExpression stamped(
        "^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}) (.*)$");
    StampedLog log;
    for (const QString& line : QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = stamped.match(line);
        if (!m.hasMatch()) {
            log.unstamped << line;
            continue;
        }
        log.stamps << m.captured(1);
        log.lines << m.captured(2);
    }
    return log;
}

// The local time now as a stamp reads, for comparing stamps as text.
QString localNow() {
    return QDateTime::currentDateTime().toString("yyyy-MM-ddTHH:mm:ss.zzz");
}

// With --timestamps every line of standard output and of the --log file
// starts with the local time, and in the file each run's "Pimbrel
// start..." follows a line that names the script and the run's start.
TEST(ConsoleMode, TimeStampsStartEveryLineAndARunLineEachRun) {
    QTemporaryDir dir;
    const QString script = QFileInfo(dir.path()).canonicalFilePath() + "/job.pmb";
    const QString log = dir.filePath("job.log");
    ASSERT_TRUE(writeFile(script, "RUNDOS;echo;hi;\r\nREPEAT;1;\r\n"));
    const QString before = localNow();
    LiveProgram live({"--timestamps", "--log", log, script}, dir.path());
    ASSERT_TRUE(live.started());
    const QByteArray repeat = " Repeat after 1 min.\n";
    ASSERT_TRUE(live.waitFor(repeat));
    live.signal(SIGUSR1);  // "Run now": a second run
    ASSERT_TRUE(live.waitFor(repeat, 2));
    live.signal(SIGTERM);
    EXPECT_EQ(live.finish(), 128 + SIGTERM);
    const QString after = localNow();

    const QStringList oneRun{"Pimbrel start...",   script,  "Run DOS echo with hi",
                             "<: DOS Console",     "<: hi", "DOS Console :>",
                             "Repeat after 1 min."};
    const StampedLog out = splitStamps(live.out);
    EXPECT_EQ(out.unstamped.join('\n').toStdString(), "");
    EXPECT_EQ(out.lines.join('\n').toStdString(), (oneRun + oneRun).join('\n').toStdString());
    ASSERT_FALSE(out.stamps.isEmpty());
    EXPECT_LE(before, out.stamps.first()) << "local time, read when the line is written";
    EXPECT_LE(out.stamps.last(), after);
    for (qsizetype i = 1; i < out.stamps.size(); ++i) EXPECT_LE(out.stamps[i - 1], out.stamps[i]);

    // The file holds the same lines, and a run line before each run.
    const StampedLog file = splitStamps(readAll(log));
    EXPECT_EQ(file.unstamped.join('\n').toStdString(), "");
    const QRegularExpression runLine("^run of (.*) started (.*)$");
    QStringList runLines, rest, restStamps;
    for (qsizetype i = 0; i < file.lines.size(); ++i) {
        const QRegularExpressionMatch m = runLine.match(file.lines[i]);
        if (!m.hasMatch()) {
            rest << file.lines[i];
            restStamps << file.stamps[i];
            continue;
        }
        runLines << m.captured(1);
        EXPECT_EQ(m.captured(2), file.stamps[i]) << "the run's start is the line's own time";
        ASSERT_LT(i + 1, file.lines.size());
        EXPECT_EQ(file.lines[i + 1], "Pimbrel start...") << "the run line comes right before";
    }
    EXPECT_EQ(runLines, (QStringList{script, script}));
    EXPECT_EQ(rest, out.lines);
    EXPECT_EQ(restStamps, out.stamps) << "one reading for the terminal and the file";
}

// A script named from the start folder runs again after GOTODIR has moved
// the current folder away from it.
TEST(ConsoleMode, ARerunFindsTheScriptAfterGotodir) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("elsewhere"));
    QFile f(dir.filePath("job.pmb"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "IF;DONE;YES;AGAIN;\r\nSET;DONE;YES;\r\nGOTODIR;elsewhere;\r\nREPEAT;1;\r\n"
        "GOTO;END;\r\nLABEL;AGAIN;\r\nSAY;second run;\r\nQUIT;\r\nLABEL;END;\r\n");
    f.close();
    LiveProgram live({"JOB.PMB"}, dir.path());
    ASSERT_TRUE(live.started());
    ASSERT_TRUE(live.waitFor("Repeat after 1 min.\n"));
    live.signal(SIGUSR1);
    EXPECT_EQ(live.finish(), 0) << live.out.toStdString();
    const QByteArray second = live.out.mid(live.out.lastIndexOf("Pimbrel start...\n"));
    EXPECT_EQ(second.toStdString(),
              "Pimbrel start...\nJOB.PMB\nCondition %DONE%=\"YES\" is TRUE\nGo to AGAIN\n"
              " :AGAIN\nsecond run\nNormal termination...\n");
}

// SIGINT clicks "Stop": the stopped program's late end does not end the
// PAUSE that follows, and the RUNDOS after that runs.
TEST(ConsoleMode, StopThenAPauseThatWaitsForItsOwnAnswer) {
    auto live =
        LiveProgram::withScript("RUNDOS;sleep;30;\r\nPAUSE;\r\nRUNDOS;echo;after;\r\nSAY;end;\r\n");
    ASSERT_TRUE(live->started());
    ASSERT_TRUE(live->waitFor("<: DOS Console\n"));
    live->signal(SIGINT);
    ASSERT_TRUE(live->waitFor("Paused...\n"));
    ASSERT_TRUE(live->waitFor("DOS Console :>\n"));
    EXPECT_TRUE(live->stillRunningAfter(300)) << "the pause waits for its answer";
    EXPECT_FALSE(live->out.contains("Run DOS echo")) << live->out.toStdString();
    live->type("\n");  // "Continue"
    EXPECT_EQ(live->finish(), 0);
    EXPECT_TRUE(
        live->out.endsWith("Run DOS echo with after\n<: DOS Console\n<: after\n"
                           "DOS Console :>\nend\n"))
        << live->out.toStdString();
}

// Once a RUNDOS program has ended, "Stop" is still offered but no program
// runs: the first SIGINT is "Exit", not a click on a stale "Stop".
TEST(ConsoleMode, SigintAfterTheProgramsEndExitsAtOnce) {
    auto live = LiveProgram::withScript("RUNDOS;true;;\r\nREPEAT;5;\r\n");
    ASSERT_TRUE(live->started());
    ASSERT_TRUE(live->waitFor("DOS Console :>\n"));
    ASSERT_TRUE(live->waitFor("Repeat after 5 min.\n"));
    live->signal(SIGINT);
    EXPECT_EQ(live->finish(), 128 + SIGINT) << live->out.toStdString();
}

// The children of `parent` now, from /proc.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> out;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(e.path() / "stat");
        std::string pid, name, state;
        long ppid = 0;
        if (stat >> pid >> name >> state >> ppid && ppid == parent) out.push_back(std::stoi(pid));
    }
    return out;
}

// A script file removed while it runs: the open file is read to its end.
TEST(Faults, AScriptRemovedDuringItsRunRunsToItsEnd) {
    auto live = LiveProgram::withScript("SAY;before;\r\nPAUSE;\r\nSAY;after;\r\n");
    ASSERT_TRUE(live->started());
    ASSERT_TRUE(live->waitFor("Paused...\n"));
    ASSERT_TRUE(QFile::remove(live->script));
    live->type("\n");
    EXPECT_EQ(live->finish(), 0);
    EXPECT_TRUE(live->out.endsWith("Paused...\nafter\n")) << live->out.toStdString();
}

// A console program killed by someone else: its block closes and the script
// goes on.
TEST(Faults, AConsoleProgramKilledFromOutsideClosesItsBlock) {
    auto live = LiveProgram::withScript("RUNDOS;sleep;30;\r\nSAY;went on;\r\n");
    ASSERT_TRUE(live->started());
    ASSERT_TRUE(live->waitFor("<: DOS Console\n"));
    std::vector<pid_t> children;
    for (int i = 0; i < 100 && children.empty(); ++i) {
        children = childrenOf(live->pid());
        if (children.empty()) QThread::msleep(20);
    }
    ASSERT_EQ(children.size(), 1u);
    ::kill(children[0], SIGKILL);
    EXPECT_EQ(live->finish(), 0);
    EXPECT_TRUE(live->out.endsWith("<: DOS Console\nDOS Console :>\nwent on\n"))
        << live->out.toStdString();
}

// SIGTERM in the middle of a long COPY: the program ends between two files,
// so every file in the target is whole and no temporary file is left.
// A script or a WRITE target that is a fifo can wait forever for its other
// end; SIGTERM still ends the program while it waits.
TEST(Faults, AFifoThatNeverAnswersGivesWayToSigterm) {
    struct {
        const char* name;
        bool scriptIsFifo;
        QByteArray said;  // what the other end says and then holds open
        QByteArray waitFor;
    } cases[] = {
        {"a script fifo nobody writes", true, {}, "Pimbrel start...\n"},
        {"a script fifo that stops inside a line", true, "SAY;one;\r\nSAY;tw", "one\n"},
        {"a WRITE to a fifo nobody reads", false, {}, "Write to fifo"},
    };
    for (auto& c : cases) {
        QTemporaryDir dir;
        const std::string fifo = dir.filePath("fifo").toStdString();
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Read and write: the open neither waits nor ends the other side.
        QFile other;
        ASSERT_TRUE(other.open(::open(fifo.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK),
                               QIODevice::ReadWrite | QIODevice::Unbuffered,
                               QFileDevice::AutoCloseHandle));
        QString script = "fifo";
        if (c.scriptIsFifo) {
            if (c.said.isEmpty())
                other.close();  // no writer at all
            else
                ASSERT_EQ(other.write(c.said), c.said.size());
        } else {
            // More than the fifo holds, in one WRITE.
            script = "write.pmb";
            QFile f(dir.filePath(script));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("WRITE;fifo;" + QByteArray(1 << 20, 'x') + ";\r\nSAY;after;\r\n");
        }
        LiveProgram live({script}, dir.path());
        ASSERT_TRUE(live.started());
        ASSERT_TRUE(live.waitFor(c.waitFor)) << c.name;
        QThread::msleep(200);  // into the wait
        live.signal(SIGTERM);
        EXPECT_EQ(live.finish(5000), 128 + SIGTERM) << c.name;
    }
}

TEST(Faults, SigtermDuringACopyLeavesNoHalfFile) {
    namespace fs = std::filesystem;
    QTemporaryDir dir;
    const std::string work = QFileInfo(dir.path()).canonicalFilePath().toStdString();
    fs::create_directories(work + "/src");
    fs::create_directories(work + "/dst");
    const std::string block(256 * 1024, 'b');
    for (int i = 0; i < 2000; ++i) std::ofstream(work + "/src/f" + std::to_string(i)) << block << i;
    std::ofstream(work + "/copy.pmb", std::ios::binary) << "COPY;src;..\\dst;*;\r\n";
    LiveProgram live({"copy.pmb"}, QString::fromStdString(work));
    ASSERT_TRUE(live.started());
    ASSERT_TRUE(live.waitFor("New SRC/", 20));
    live.signal(SIGTERM);
    EXPECT_EQ(live.finish(30000), 128 + SIGTERM);
    std::size_t copied = 0;
    for (const auto& e : fs::directory_iterator(work + "/dst")) {
        const std::string name = e.path().filename().string();
        ASSERT_NE(name.rfind(".pimbrel-", 0), 0u) << "a temporary file was left";
        EXPECT_EQ(readAll(QString::fromStdString(e.path().string())),
                  readAll(QString::fromStdString(work + "/src/" + name)))
            << name << " is not whole";
        ++copied;
    }
    EXPECT_GT(copied, 0u);
    EXPECT_LT(copied, 2000u) << "the copy was still under way";
}

// Standard output on a pipe set to O_NONBLOCK, whose reader is late: the
// program waits for room and every line arrives.
TEST(Faults, ANonBlockingStandardOutputGetsEveryLine) {
    QTemporaryDir dir;
    const QString script = dir.filePath("many.pmb");
    std::ofstream(script.toStdString(), std::ios::binary) << "RUNDOS;seq;1 100000;\r\n";
    QProcess p;
    p.setProcessEnvironment(consoleEnvironment());
    p.setChildProcessModifier([] { ::fcntl(1, F_SETFL, ::fcntl(1, F_GETFL) | O_NONBLOCK); });
    p.start(kBinary, {script});
    ASSERT_TRUE(p.waitForStarted());
    p.closeWriteChannel();
    // Nothing reads the pipe while the test sleeps, so it fills up.
    QThread::msleep(1000);
    ASSERT_TRUE(p.waitForFinished(60000));
    const QByteArray out = p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(out.count('\n'), 100005);
    EXPECT_TRUE(out.endsWith("<: 99999\n<: 100000\nDOS Console :>\n"))
        << out.right(100).toStdString();
    EXPECT_EQ(p.readAllStandardError().toStdString(), "");
}

// Ten million lines of a console program: every one reaches the log, and
// the run goes on after them.
TEST(Faults, ALogOfTenMillionLines) {
    if (!slowTestsWanted()) GTEST_SKIP() << "slow: run with PIMBREL_SLOW_TESTS=1";
    QTemporaryDir dir;
    const QString script = dir.filePath("ten.pmb");
    std::ofstream(script.toStdString(), std::ios::binary)
        << "RUNDOS;SEQ;1 10000000;\r\nSAY;end;\r\n";
    RunResult r = runProgram({script}, {}, consoleEnvironment(), 110000);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.count('\n'), 10000006);
    EXPECT_TRUE(r.out.endsWith("<: 9999999\n<: 10000000\nDOS Console :>\nend\n"));
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // their allocators keep what was freed for a while
#else
constexpr bool kSanitized = false;
#endif

// The kilobytes of a process that a field of its /proc status gives, or -1.
long statusKb(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

// How many kilobytes a console-mode run of `script` in a folder that also
// holds `line.txt` (`kHugeBytes` of "x") holds at its peak beyond what it
// held at the script's first line, a PAUSE; `out` gets what it wrote.
constexpr std::size_t kHugeBytes = std::size_t(64) << 20;
long peakGrowthKb(const std::string& script, QByteArray& out) {
    QTemporaryDir dir;
    std::ofstream(dir.filePath("huge.pmb").toStdString(), std::ios::binary) << script;
    std::ofstream(dir.filePath("line.txt").toStdString(), std::ios::binary)
        << std::string(kHugeBytes, 'x');
    LiveProgram live({"huge.pmb"}, dir.path());
    if (!live.started() || !live.waitFor("Paused...\n")) return -1;
    const long before = statusKb(live.pid(), "VmRSS");
    live.type("\n");
    if (!live.waitFor("Job canceled\n")) return -1;
    const long peak = statusKb(live.pid(), "VmHWM");
    live.closeInput();
    if (live.finish() != 0 || before < 0 || peak < 0) return -1;
    out = live.out;
    return peak - before;
}

// A line of tens of megabytes in the script itself is held about once on its
// way to the terminal: not again to be marked, nor in a log window nobody
// sees, nor once more for each time a buffer doubled or a field was cut
// from it. A program's line is not held at all.
TEST(ConsoleMode, AHugeLineIsHeldAboutOnce) {
    if (kSanitized) GTEST_SKIP() << "sanitizers keep freed memory";
    const std::string x(kHugeBytes, 'x');
    const struct {
        const char* name;
        std::string script;
        QByteArray logged;
        long copies;  // in eighths of the line
    } cases[] = {
        // It goes out in pieces as it comes: nothing holds it whole.
        {"a program's line", "PAUSE;\r\nRUNDOS;cat;line.txt;\r\nSHOW;\r\n",
         QByteArray::fromStdString("<: " + x + "\nDOS Console :>\n"), 1},
        // The script reader's buffer holds the line while it is read.
        {"a script's line", "PAUSE;\r\nSAY;" + x + ";\r\nSHOW;\r\n",
         QByteArray::fromStdString("\n" + x + "\nJob canceled\n"), 20},
    };
    for (const auto& c : cases) {
        QByteArray out;
        const long grownKb = peakGrowthKb(c.script, out);
        ASSERT_GE(grownKb, 0) << c.name << ": the run did not end as it should";
        EXPECT_TRUE(out.contains(c.logged)) << c.name;
        EXPECT_LT(grownKb, long(kHugeBytes / 1024) * c.copies / 8)
            << c.name << ": kilobytes held at the peak beyond what was resident before";
    }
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

// What runs on a virtual display beside the X server, as on a desktop.
struct Desktop {
    bool windowManager = false;  // openbox
    bool xembedTray = false;     // trayer, a notification area of the XEmbed kind
    // A session bus of the display's own, with no notification area on it
    // unless a test puts one there: neither the user's bus nor one that
    // D-Bus would start for the display.
    bool sessionBus = false;
};

// The window's display, with the environment of the console cases, and the
// parts of a desktop a test asks for.
class VirtualDisplay : public XvfbDisplay {
public:
    explicit VirtualDisplay(Desktop desktop = {})
        : XvfbDisplay(withSuppressions(consoleEnvironment())) {
        if (!running_) return;
        running_ = false;
        if (desktop.sessionBus && !startBus()) return;
        if (desktop.windowManager && !startWindowManager()) return;
        if (desktop.xembedTray && !startTray()) return;
        running_ = true;
    }
    ~VirtualDisplay() {
        // The desktop's programs before the server they draw on.
        for (QProcess* p : {&tray_, &windowManager_, &bus_}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(10000)) {
                p->kill();
                p->waitForFinished();
            }
        }
    }
    // What `program` prints, run on this display.
    QByteArray output(const QString& program, const QStringList& args) const {
        QProcess p;
        p.setProcessEnvironment(env_);
        p.start(program, args);
        p.waitForFinished(20000);
        return p.readAllStandardOutput();
    }

private:
    // Under the sanitizers, what the desktop's libraries keep is theirs.
    static QProcessEnvironment withSuppressions(QProcessEnvironment env) {
        env.insert("LSAN_OPTIONS", "suppressions=" PIMBREL_E2E_DIR "/lsan.supp");
        return env;
    }
    bool startBus() {
        bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        QByteArray address;
        while (!address.contains('\n') && bus_.waitForReadyRead(10000))
            address += bus_.readAllStandardOutput();
        if (address.trimmed().isEmpty()) return false;
        env_.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(address.trimmed()));
        return true;
    }
    // Each program is there once the display shows its mark.
    bool startAndAwait(QProcess& p, const QString& program, const QStringList& args,
                       const std::function<bool()>& there) {
        p.setProcessEnvironment(env_);
        p.start(program, args);
        if (!p.waitForStarted()) return false;
        for (int i = 0; i < 200; ++i) {
            if (there()) return true;
            if (p.waitForFinished(50)) return false;
        }
        return false;
    }
    bool startWindowManager() {
        return startAndAwait(windowManager_, "openbox", {"--sm-disable"}, [this] {
            return output("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id");
        });
    }
    bool startTray() {
        return startAndAwait(
            tray_, "trayer",
            {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"},
            [this] {
                return output("xwininfo", {"-root", "-tree"}).contains("(\"panel\" \"trayer\")");
            });
    }

    QProcess bus_;
    QProcess windowManager_;
    QProcess tray_;
};

// Starts our program with `arguments` on the display of `x`.
bool startOn(QProcess& program, const VirtualDisplay& x, const QStringList& arguments) {
    program.setProcessEnvironment(x.environment());
    program.start(kBinary, arguments);
    return program.waitForStarted();
}

// The window, on a real X server: its title is the caption and nothing else.
TEST(WindowMode, TitleIsTheCaptionExactly) {
    const QString xwininfo = QStandardPaths::findExecutable("xwininfo");
    VirtualDisplay x;
    if (!x.running() || xwininfo.isEmpty()) GTEST_SKIP() << "needs Xvfb and xwininfo";
    QProcess program;
    ASSERT_TRUE(startOn(program, x, {kCases + "/show.pmb"}));
    QByteArray tree;
    for (int i = 0; i < 100 && !tree.contains("Korvessa"); ++i) {
        QThread::msleep(100);
        QProcess info;
        info.setProcessEnvironment(x.environment());
        info.start(xwininfo, {"-root", "-tree"});
        info.waitForFinished(5000);
        tree = info.readAllStandardOutput();
    }
    signalProgram(program, SIGTERM);
    program.waitForFinished(10000);
    ASSERT_TRUE(tree.contains("Korvessa")) << tree.toStdString();
    EXPECT_TRUE(tree.contains("\"Korvessa Pimbrel 2.0\": (")) << tree.toStdString();
    EXPECT_FALSE(tree.contains("Korvessa Pimbrel 2.0 ")) << tree.toStdString();
}

// What a tool of the X server says, run against `x`.
QByteArray xTool(const VirtualDisplay& x, const QString& program, const QStringList& args) {
    QProcess tool;
    tool.setProcessEnvironment(x.environment());
    tool.start(program, args);
    tool.waitForFinished(20000);
    return tool.readAllStandardOutput();
}

// Docks group the window with its desktop entry by the class it names, and
// draw its icon at their own size: the entry's StartupWMClass is the
// window's class, and the icon comes at every size the desktop draws.
TEST(WindowMode, TheWindowNamesItsEntrysClassAndHasEveryIconSize) {
    const QString xwininfo = QStandardPaths::findExecutable("xwininfo");
    const QString xprop = QStandardPaths::findExecutable("xprop");
    VirtualDisplay x;
    if (!x.running() || xwininfo.isEmpty() || xprop.isEmpty())
        GTEST_SKIP() << "needs Xvfb, xwininfo and xprop";
    const QByteArray entry =
        readAll(PIMBREL_E2E_DIR "/../../resources/desktop/korvessa-pimbrel.desktop.in");
    const QRegularExpressionMatch wmClass =
        QRegularExpression("^StartupWMClass=(.*)$", QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(entry));
    ASSERT_TRUE(wmClass.hasMatch()) << "the desktop entry names no StartupWMClass";
    QProcess program;
    ASSERT_TRUE(startOn(program, x, {kCases + "/show.pmb"}));
    QString window;
    const QRegularExpression line("^\\s*(0x[0-9a-f]+) \"Korvessa Pimbrel [^\"]*\":",
                                  QRegularExpression::MultilineOption);
    for (int i = 0; i < 100 && window.isEmpty(); ++i) {
        QThread::msleep(100);
        window = line.match(QString::fromUtf8(xTool(x, xwininfo, {"-root", "-tree"}))).captured(1);
    }
    QByteArray classes, icons;
    if (!window.isEmpty()) {
        classes = xTool(x, xprop, {"-id", window, "WM_CLASS"});
        // All of it: xprop cuts a property short by default.
        icons = xTool(x, xprop, {"-len", "16000000", "-id", window, "_NET_WM_ICON"});
    }
    signalProgram(program, SIGTERM);
    program.waitForFinished(10000);
    ASSERT_FALSE(window.isEmpty()) << "no window";
    // WM_CLASS(STRING) = "instance", "class"
    const QRegularExpressionMatch named =
        QRegularExpression("= \"([^\"]*)\", \"([^\"]*)\"").match(QString::fromUtf8(classes));
    ASSERT_TRUE(named.hasMatch()) << classes.toStdString();
    EXPECT_EQ(named.captured(2), wmClass.captured(1)) << classes.toStdString();
    QStringList sizes;
    for (const QRegularExpressionMatch& m :
         QRegularExpression("Icon \\((\\d+) x (\\d+)\\)").globalMatch(QString::fromUtf8(icons)))
        sizes << m.captured(1) + "x" + m.captured(2);
    for (const char* size :
         {"16x16", "22x22", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"})
        EXPECT_TRUE(sizes.contains(size))
            << size << " missing from " << sizes.join(' ').toStdString();
}

// What `program` has written to its `--log` file once it holds `text`, or
// after `tries` looks 50 ms apart, or once the program has ended.
QByteArray logOnceItHolds(QProcess& program, const QString& log, const QByteArray& text,
                          int tries) {
    QByteArray logged;
    for (int i = 0; i < tries && !logged.contains(text); ++i) {
        if (program.waitForFinished(50)) break;
        QFile in(log);
        if (in.open(QIODevice::ReadOnly)) logged = in.readAll();
    }
    return logged;
}

// The window is a program that pimbrel becomes, in the same process: the
// run's argument 0 is still pimbrel, which names the default script beside
// it and the quick help's command, the options reach the window, and ps
// and killall still know the process as pimbrel.
TEST(WindowMode, TheWindowRunsAsPimbrelInItsProcess) {
    VirtualDisplay x;
    if (!x.running()) GTEST_SKIP() << "needs Xvfb";
    QTemporaryDir dir;
    const QString log = dir.filePath("window.log");
    QProcess program;
    ASSERT_TRUE(startOn(program, x, {"--log", log}));
    const QString exe = QFileInfo(kBinary).canonicalFilePath();
    const QByteArray logged = logOnceItHolds(program, log, "Script halt\n", 200);
    const pid_t pid = pid_t(program.processId());
    const QStringList libraries = windowLibraries(pid);
    const QByteArray name = readAll(QString("/proc/%1/comm").arg(pid)).trimmed();
    signalProgram(program, SIGTERM);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 128 + SIGTERM);
    EXPECT_EQ(logged.toStdString(),
              ("Pimbrel start...\n\nERROR: There are no parameters found\n"
               "Try to find " +
               exe + ".pmb\nERROR: Can not find " + exe + ".pmb\nNOTE: Type \"" +
               QFileInfo(exe).fileName() + " /?\" for the quick help\nScript halt\n")
                  .toStdString());
    EXPECT_TRUE(libraries.contains("libQt6Widgets")) << libraries.join(' ').toStdString();
    EXPECT_EQ(name.toStdString(), QFileInfo(exe).fileName().toStdString()) << "as ps shows it";
}

// In the window too, --timestamps stamps the --log file's lines and puts a
// run line before each run (the window's own log is never stamped: see the
// window's tests).
TEST(WindowMode, TheLogFileIsStampedAsInTheTerminal) {
    VirtualDisplay x;
    if (!x.running()) GTEST_SKIP() << "needs Xvfb";
    QTemporaryDir dir;
    const QString script = QFileInfo(dir.path()).canonicalFilePath() + "/shown.pmb";
    const QString log = dir.filePath("shown.log");
    ASSERT_TRUE(writeFile(script, "SAY;shown;\r\nSHOW;\r\n"));
    QProcess program;
    ASSERT_TRUE(startOn(program, x, {"--timestamps", "--log", log, script}));
    QByteArray logged;
    for (int i = 0; i < 200 && !logged.contains(" Job canceled\n"); ++i) {
        if (program.waitForFinished(50)) break;
        logged = readAll(log);
    }
    // A program that has ended has no id: kill(0) would end the tests.
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    signalProgram(program, SIGTERM);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
    const StampedLog file = splitStamps(logged);
    EXPECT_EQ(file.unstamped.join('\n').toStdString(), "");
    ASSERT_FALSE(file.stamps.isEmpty()) << logged.toStdString();
    EXPECT_EQ(file.lines.join('\n').toStdString(),
              ("run of " + script + " started " + file.stamps.first() + "\nPimbrel start...\n" +
               script + "\nshown\nJob canceled")
                  .toStdString());
}

// In the window too, SIGINT after a RUNDOS program has ended is "Exit".
TEST(WindowMode, SigintAfterTheProgramsEndExitsAtOnce) {
    VirtualDisplay x;
    if (!x.running()) GTEST_SKIP() << "needs Xvfb";
    QTemporaryDir dir;
    const QString script = dir.filePath("live.pmb"), log = dir.filePath("live.log");
    ASSERT_TRUE(writeFile(script, "RUNDOS;true;;\r\nREPEAT;5;\r\n"));
    QProcess program;
    ASSERT_TRUE(startOn(program, x, {"--log", log, script}));
    const QByteArray logged = logOnceItHolds(program, log, "Repeat after 5 min.\n", 100);
    ASSERT_TRUE(logged.contains("DOS Console :>\n")) << logged.toStdString();
    ASSERT_TRUE(logged.contains("Repeat after 5 min.\n")) << logged.toStdString();
    signalProgram(program, SIGINT);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 128 + SIGINT);
}

// The screen of `x` as 8-bit RGB bytes, three a pixel, row by row.
QByteArray screenOf(const VirtualDisplay& x) {
    const QString import = QStandardPaths::findExecutable("import");
    if (import.isEmpty()) return {};
    QProcess shot;
    shot.setProcessEnvironment(x.environment());
    shot.start(import, {"-window", "root", "-depth", "8", "rgb:-"});
    shot.waitForFinished(20000);
    return shot.readAllStandardOutput();
}

// A script saved on Linux runs line by line in the window as well: SHOW
// keeps the window up with the log of its lines, the ERROR line in red.
TEST(WindowMode, AScriptWithLinuxLineEndsRunsItsLinesAndStaysUp) {
    VirtualDisplay x;
    if (!x.running() || QStandardPaths::findExecutable("import").isEmpty())
        GTEST_SKIP() << "needs Xvfb and ImageMagick's import";
    QTemporaryDir dir;
    const QString script = dir.filePath("lf.pmb"), log = dir.filePath("lf.log");
    ASSERT_TRUE(writeFile(
        script,
        "SAY;ERROR: WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW;\nSAY;two;\nSHOW;\n"));
    QProcess program;
    ASSERT_TRUE(startOn(program, x, {"--log", log, script}));
    const QByteArray logged = logOnceItHolds(program, log, "Job canceled\n", 200);
    EXPECT_TRUE(logged.contains("\ntwo\nJob canceled\n")) << logged.toStdString();
    ASSERT_EQ(program.state(), QProcess::Running) << "the window closed; log:\n"
                                                  << logged.toStdString();
    // Red glyph pixels: the view has painted the ERROR line (a few paints
    // may come after the log line is written, so look more than once).
    int red = 0;
    for (int i = 0; i < 50 && red < 50; ++i) {
        const QByteArray rgb = screenOf(x);
        red = 0;
        for (qsizetype p = 0; p + 2 < rgb.size(); p += 3) {
            const auto r = quint8(rgb[p]), g = quint8(rgb[p + 1]), b = quint8(rgb[p + 2]);
            red += r > 200 && g < 80 && b < 80;
        }
        if (red < 50) QThread::msleep(100);
    }
    EXPECT_GE(red, 50);
    EXPECT_EQ(program.state(), QProcess::Running);
    signalProgram(program, SIGTERM);
    program.waitForFinished(10000);
}

// The programs a test of the desktop needs, all found on the PATH.
bool foundAll(std::initializer_list<const char*> programs) {
    return std::all_of(programs.begin(), programs.end(), [](const char* name) {
        return !QStandardPaths::findExecutable(name).isEmpty();
    });
}

const QString kXpoke = QStringLiteral(PIMBREL_XPOKE);
const QString kSniHost = QStringLiteral(PIMBREL_SNI_HOST);

// Waits until `done` holds, looking again and again for ten seconds at most.
bool waitFor(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(10000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    return true;
}

// What a desktop with an XEmbed tray, a session bus and the tools that
// look at them takes here.
bool trayDesktopFound() {
    return foundAll({"Xvfb", "openbox", "trayer", "dbus-daemon", "xwininfo", "xprop", "import"}) &&
           !kXpoke.isEmpty();
}
const char kTrayDesktopNeeds[] =
    "needs Xvfb, openbox, trayer, dbus-daemon, xwininfo, xprop, ImageMagick's import and libxcb";

// A window of the display as xwininfo lists it: its depth in the tree (the
// indentation), its id, its line.
struct XWindow {
    qsizetype depth;
    QString id;
    QByteArray line;
};

std::vector<XWindow> windowsOf(const VirtualDisplay& x) {
    std::vector<XWindow> out;
    for (const QByteArray& line : x.output("xwininfo", {"-root", "-tree"}).split('\n')) {
        const QByteArray bare = line.trimmed();
        if (!bare.startsWith("0x")) continue;
        const qsizetype depth = line.indexOf(bare);
        out.push_back({depth, QString::fromLatin1(bare.left(bare.indexOf(' '))), line});
    }
    return out;
}

// The main window's id; empty while there is none.
QString mainWindowOf(const VirtualDisplay& x) {
    for (const XWindow& w : windowsOf(x))
        if (w.line.contains("\"Korvessa Pimbrel 2.0\":")) return w.id;
    return {};
}

// The id of the program's icon inside trayer's panel; empty while there is
// none.
QString trayIconOf(const VirtualDisplay& x) {
    const std::vector<XWindow> all = windowsOf(x);
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!all[i].line.contains("(\"panel\" \"trayer\")")) continue;
        for (std::size_t j = i + 1; j < all.size() && all[j].depth > all[i].depth; ++j)
            if (all[j].line.contains("(\"pimbrel\"")) return all[j].id;
    }
    return {};
}

bool viewable(const VirtualDisplay& x, const QString& window) {
    return x.output("xwininfo", {"-id", window}).contains("Map State: IsViewable");
}

// The window manager has let go of the window (ICCCM's Withdrawn state):
// neither shown nor minimised.
bool withdrawn(const VirtualDisplay& x, const QString& window) {
    const QByteArray state = x.output("xprop", {"-id", window, "WM_STATE"});
    return !state.contains("Normal") && !state.contains("Iconic");
}

// The pixels of `window` in the red of ERROR lines: the log, painted.
int redPixelsOf(const VirtualDisplay& x, const QString& window) {
    const QByteArray rgb = x.output("import", {"-window", window, "-depth", "8", "rgb:-"});
    int red = 0;
    for (qsizetype p = 0; p + 2 < rgb.size(); p += 3) {
        const auto r = quint8(rgb[p]), g = quint8(rgb[p + 1]), b = quint8(rgb[p + 2]);
        red += r > 200 && g < 80 && b < 80;
    }
    return red;
}

// Shown, and painted: the log's red line is there, not a black frame.
bool showsTheLog(const VirtualDisplay& x, const QString& window) {
    return viewable(x, window) && redPixelsOf(x, window) >= 50;
}

// Gone into the notification area: unmapped and withdrawn, and still so a
// little later, when the window manager has done all it was asked.
bool goneIntoTheTray(const VirtualDisplay& x, const QString& window) {
    if (!waitFor([&] { return !viewable(x, window) && withdrawn(x, window); })) return false;
    for (int i = 0; i < 10; ++i) {
        QThread::msleep(50);
        if (viewable(x, window)) return false;
    }
    return true;
}

const char kRedLine[] = "SAY;ERROR: WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW;\r\n";

// Minimised under openbox with trayer, an XEmbed notification area, the
// window goes into the tray instead of leaving an empty frame on screen;
// the icon stays, and a double click on it brings the window back painted.
TEST(WindowMode, MinimisingHidesIntoAnXEmbedTrayAndADoubleClickBringsItBack) {
    if (!trayDesktopFound()) GTEST_SKIP() << kTrayDesktopNeeds;
    VirtualDisplay x({.windowManager = true, .xembedTray = true, .sessionBus = true});
    ASSERT_TRUE(x.running());
    QTemporaryDir dir;
    const QString script = dir.filePath("tray.pmb");
    ASSERT_TRUE(writeFile(script, QByteArray(kRedLine) + "SAY;NOTE: green;\r\nSHOW;\r\n"));
    QProcess program;
    ASSERT_TRUE(startOn(program, x, {script}));
    QString window, icon;
    ASSERT_TRUE(waitFor([&] {
        window = mainWindowOf(x);
        icon = trayIconOf(x);
        // The icon shows once the tray has embedded it.
        return !window.isEmpty() && !icon.isEmpty() && viewable(x, icon) && showsTheLog(x, window);
    })) << x.output("xwininfo", {"-root", "-tree"}).toStdString();

    x.output(kXpoke, {"iconify", window});
    EXPECT_TRUE(goneIntoTheTray(x, window))
        << x.output("xprop", {"-id", window, "WM_STATE"}).toStdString();
    EXPECT_TRUE(viewable(x, icon)) << "the icon stays";

    x.output(kXpoke, {"click", icon, "2"});
    EXPECT_TRUE(waitFor([&] { return showsTheLog(x, window); }))
        << "back, and painted; icon " << icon.toStdString() << " in\n"
        << x.output("xwininfo", {"-root", "-tree"}).toStdString();

    ::kill(pid_t(program.processId()), SIGTERM);
    program.waitForFinished(10000);
    EXPECT_FALSE(program.readAllStandardError().contains("internal error"));
}

// The notification area of a StatusNotifier host on the session bus, as in
// Xfce's and KDE's panels.
// A test helper on the display's session bus that speaks in lines: "ready"
// once it has its name, a line for each event, an answer for each command.
class BusHelper {
public:
    BusHelper(const VirtualDisplay& x, const QString& program) {
        helper_.setProcessEnvironment(x.environment());
        helper_.start(program, QStringList{});
        ready_ = helper_.waitForStarted() && lineBeginning({"ready"}) == "ready";
    }
    ~BusHelper() {
        helper_.closeWriteChannel();
        if (!helper_.waitForFinished(10000)) {
            helper_.kill();
            helper_.waitForFinished();
        }
    }
    bool ready() const { return ready_; }
    // The next line the helper says that begins with one of `starts`, the
    // lines before it passed over; empty when none comes.
    QByteArray lineBeginning(std::initializer_list<QByteArray> starts) {
        for (;;) {
            for (qsizetype end; (end = said_.indexOf('\n')) >= 0;) {
                const QByteArray line = said_.left(end);
                said_.remove(0, end + 1);
                for (const QByteArray& start : starts)
                    if (line.startsWith(start)) return line;
            }
            // Longer than the bus waits for a call's answer.
            if (!helper_.waitForReadyRead(40000)) return {};
            said_ += helper_.readAllStandardOutput();
        }
    }
    // Has the helper do `command` and gives its answer.
    QByteArray ask(const QByteArray& command) {
        helper_.write(command + "\n");
        helper_.waitForBytesWritten(10000);
        return lineBeginning({"done", "failed"});
    }

private:
    QProcess helper_;
    QByteArray said_;
    bool ready_ = false;
};

class NotifierHost : public BusHelper {
public:
    explicit NotifierHost(const VirtualDisplay& x) : BusHelper(x, kSniHost) {}
};

// With a StatusNotifier host, which sends one activation for a click and no
// double click: that click shows the hidden window and the next hides it;
// "Run now" in the host's menu shows it for the run it starts; minimised,
// the window goes into this tray as well.
TEST(WindowMode, AStatusNotifierHostsClickAndRunNowBringTheWindowBack) {
    if (!foundAll({"Xvfb", "openbox", "dbus-daemon", "xwininfo", "xprop", "import"}) ||
        kXpoke.isEmpty() || kSniHost.isEmpty())
        GTEST_SKIP() << "needs Xvfb, openbox, dbus-daemon, xwininfo, xprop, ImageMagick's "
                        "import, libxcb and Qt's D-Bus module";
    VirtualDisplay x({.windowManager = true, .sessionBus = true});
    ASSERT_TRUE(x.running());
    NotifierHost host(x);
    ASSERT_TRUE(host.ready());
    QTemporaryDir dir;
    const QString script = dir.filePath("again.pmb"), log = dir.filePath("again.log");
    // The first run hides into the tray; the second waits at PAUSE.
    ASSERT_TRUE(
        writeFile(script, QByteArray(kRedLine) +
                              "IF;RAN;YES;AGAIN;;\r\nSET;RAN;YES;\r\nREPEAT;5;\r\nGOTO;END;\r\n"
                              "LABEL;AGAIN;\r\nPAUSE;\r\nLABEL;END;\r\n"));
    auto logged = [&] { return readAll(log); };
    QProcess program;
    ASSERT_TRUE(startOn(program, x, {"--log", log, script}));
    ASSERT_FALSE(host.lineBeginning({"item "}).isEmpty()) << "the icon is in the host's tray";
    QString window;
    ASSERT_TRUE(waitFor([&] {
        window = mainWindowOf(x);
        return !window.isEmpty() && logged().contains("\n :END\n") && !viewable(x, window);
    })) << "REPEAT hides the window; log:\n"
        << logged().toStdString();

    EXPECT_EQ(host.ask("activate"), "done");
    EXPECT_TRUE(waitFor([&] { return showsTheLog(x, window); })) << "a click shows it";
    EXPECT_EQ(host.ask("activate"), "done");
    EXPECT_TRUE(waitFor([&] { return !viewable(x, window); })) << "the next hides it";

    EXPECT_EQ(host.ask("menu Run now"), "done");
    EXPECT_TRUE(waitFor([&] { return logged().contains("Paused...\n") && showsTheLog(x, window); }))
        << "the run that Run now starts shows the window; log:\n"
        << logged().toStdString();

    x.output(kXpoke, {"iconify", window});
    EXPECT_TRUE(goneIntoTheTray(x, window))
        << x.output("xprop", {"-id", window, "WM_STATE"}).toStdString()
        << x.output("xwininfo", {"-id", window}).toStdString();
    EXPECT_EQ(host.ask("activate"), "done");
    EXPECT_TRUE(waitFor([&] { return showsTheLog(x, window); })) << "and back";

    ::kill(pid_t(program.processId()), SIGTERM);
    program.waitForFinished(10000);
    EXPECT_FALSE(program.readAllStandardError().contains("internal error"));
}

const QString kNotifyServer = QStringLiteral(PIMBREL_NOTIFY_SERVER);

// The desktop's notification server on the display's session bus, which
// tells of every notice it is sent and clicks one on request.
class NotifyServer : public BusHelper {
public:
    explicit NotifyServer(const VirtualDisplay& x) : BusHelper(x, kNotifyServer) {}
    // The next line the server says that begins with `start`, or empty.
    QByteArray nextLine(const QByteArray& start) { return lineBeginning({start}); }
};

// A script in a folder of its own beside a program that waits until the
// file it names is there: the test hides the window meanwhile.
struct NoticeScript {
    QTemporaryDir dir;
    QString path;
    explicit NoticeScript(const QByteArray& bytes) : path(dir.filePath("nightly.pmb")) {
        const QString wait = dir.filePath("wait");
        writeFile(wait, "#!/bin/sh\nwhile [ ! -e \"$1\" ]; do sleep 0.05; done\n");
        QFile::setPermissions(wait, QFile::permissions(wait) | QFileDevice::ExeOwner);
        writeFile(path,
                  QByteArray(bytes).replace("WAIT", wait.toUtf8() + ";" + dir.path().toUtf8()));
    }
    // Lets the waiting program end.
    void go(const QString& name) { QFile(dir.filePath(name)).open(QIODevice::WriteOnly); }
};

// Waits until the run waits in its console program, then minimises the
// window into the tray.
bool hideWhileItWaits(const VirtualDisplay& x, const QString& log, int run, QString& window) {
    return waitFor([&] {
               window = mainWindowOf(x);
               return !window.isEmpty() && readAll(log).count("<: DOS Console") == run &&
                      showsTheLog(x, window) && !trayIconOf(x).isEmpty();
           }) &&
           !x.output(kXpoke, {"iconify", window}).contains("failed") && goneIntoTheTray(x, window);
}

// Minimised into an XEmbed tray, a run that fails tells the desktop's
// notification server: one notice for the run, with the script's name and
// its first error line out of sight. An error in the window, the second
// error and the halt tell nothing: the server's next notice is the next
// run's. A click on the notice brings the window back.
TEST(WindowMode, ARunThatFailsInTheTrayTellsTheDesktopOnceAndItsClickShowsTheWindow) {
    if (!trayDesktopFound()) GTEST_SKIP() << kTrayDesktopNeeds;
    VirtualDisplay x({.windowManager = true, .xembedTray = true, .sessionBus = true});
    ASSERT_TRUE(x.running());
    NotifyServer server(x);
    ASSERT_TRUE(server.ready());
    NoticeScript script(QByteArray("IF;RAN;YES;AGAIN;;\r\nSET;RAN;YES;\r\n") + kRedLine +
                        "RUNDOS;WAIT/go1;\r\n"
                        "SAY;ERROR: first out of sight;\r\nSAY;ERROR: second out of sight;\r\n"
                        "GOTO;NOWHERE;\r\n"
                        "LABEL;AGAIN;\r\nRUNDOS;WAIT/go2;\r\nSAY;ERROR: the next run;\r\n"
                        "GOTO;NOWHERE;\r\n");
    const QString log = script.dir.filePath("nightly.log");
    QProcess program;
    ASSERT_TRUE(startOn(program, x, {"--log", log, script.path}));

    QString window;
    ASSERT_TRUE(hideWhileItWaits(x, log, 1, window)) << readAll(log).toStdString();
    script.go("go1");
    EXPECT_EQ(server.nextLine("notify "),
              "notify 1 0 nightly.pmb|ERROR: first out of sight|default,Show");
    ASSERT_TRUE(waitFor([&] { return readAll(log).contains("Script halt\n"); }));

    ::kill(pid_t(program.processId()), SIGUSR1);  // "Run now": the window comes up
    ASSERT_TRUE(hideWhileItWaits(x, log, 2, window)) << readAll(log).toStdString();
    script.go("go2");
    EXPECT_EQ(server.nextLine("notify "), "notify 1 1 nightly.pmb|ERROR: the next run|default,Show")
        << "the next notice is the next run's, in place of the first";

    EXPECT_EQ(server.ask("click 1"), "done");
    EXPECT_TRUE(waitFor([&] { return showsTheLog(x, window); })) << "the click shows the window";

    ::kill(pid_t(program.processId()), SIGTERM);
    program.waitForFinished(10000);
    EXPECT_FALSE(program.readAllStandardError().contains("internal error"));
}

// A COPY that finds no folder ends the program; its notice reaches the
// desktop before the program has gone.
TEST(WindowMode, ACopyThatEndsARunInTheTrayTellsTheDesktopFirst) {
    if (!trayDesktopFound()) GTEST_SKIP() << kTrayDesktopNeeds;
    VirtualDisplay x({.windowManager = true, .xembedTray = true, .sessionBus = true});
    ASSERT_TRUE(x.running());
    NotifyServer server(x);
    ASSERT_TRUE(server.ready());
    NoticeScript script(QByteArray(kRedLine) + "RUNDOS;WAIT/go;\r\nCOPY;NOWHERE;.;*.*;\r\n");
    const QString log = script.dir.filePath("nightly.log");
    QProcess program;
    ASSERT_TRUE(startOn(program, x, {"--log", log, script.path}));
    QString window;
    ASSERT_TRUE(hideWhileItWaits(x, log, 1, window)) << readAll(log).toStdString();
    script.go("go");
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_EQ(server.nextLine("notify "),
              "notify 1 0 nightly.pmb|ERROR: Can not find source path NOWHERE|default,Show");
}

// The welcome script shows teal only on what a console program wrote: a
// "<:" of its own would open a console block that colours the lines below
// it teal up to the program's ":>".
TEST(Examples, TheWelcomeScriptOpensConsoleBlocksOnlyAroundItsProgram) {
    QTemporaryDir work;
    RunResult r = runProgram({PIMBREL_E2E_DIR "/../../examples/welcome.pmb"}, "",
                             consoleEnvironment(), 30000, work.path());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    bool inBlock = false;
    int blocks = 0;
    for (const QByteArray& line : r.out.split('\n')) {
        if (line == "<: DOS Console") {
            EXPECT_FALSE(inBlock);
            inBlock = true;
            ++blocks;
        } else if (line == "DOS Console :>") {
            EXPECT_TRUE(inBlock);
            inBlock = false;
        } else {
            EXPECT_EQ(line.contains("<:") || line.contains(":>"), inBlock && line.startsWith("<: "))
                << line.toStdString();
        }
    }
    EXPECT_FALSE(inBlock);
    EXPECT_GE(blocks, 1) << r.out.toStdString();
}

// The temporary files in `folder` that a copy makes.
std::vector<std::string> temporaryCopies(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(".pimbrel-", 0) == 0) out.push_back(name);
    }
    return out;
}

// Whether the program `pid` holds a file of `folder` open: the file its
// copy writes, named or not.
bool holdsAFileIn(pid_t pid, const std::string& folder) {
    std::error_code error;
    std::filesystem::directory_iterator fds("/proc/" + std::to_string(pid) + "/fd", error);
    for (; !error && fds != std::filesystem::directory_iterator(); fds.increment(error)) {
        std::error_code unread;
        const std::string target = std::filesystem::read_symlink(fds->path(), unread).string();
        if (!unread && target.rfind(folder + "/", 0) == 0) return true;
    }
    return false;
}

// A folder `work` whose src holds big.dat, 128 MiB, and a script that
// copies it into dst.
void makeBigCopy(const std::string& work) {
    namespace fs = std::filesystem;
    fs::create_directories(work + "/src");
    fs::create_directories(work + "/dst");
    std::ofstream big(work + "/src/big.dat", std::ios::binary);
    const std::string block(1 << 20, 'b');
    for (int i = 0; i < 128; ++i) big << block;
    std::ofstream(work + "/copy.pmb", std::ios::binary) << "COPY;src;..\\dst;*.*;\r\n";
}

// Runs the copy of makeBigCopy and kills it with SIGKILL while it writes
// into dst; false when it ended before it could be caught.
bool killTheBigCopy(const std::string& work) {
    LiveProgram live({"copy.pmb"}, QString::fromStdString(work));
    if (!live.started()) return false;
    const pid_t pid = live.pid();
    auto stopped = [&] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string id, name, state;
        return stat >> id >> name >> state && state == "T";
    };
    std::error_code error;
    auto done = [&] {
        return std::filesystem::file_size(work + "/dst/big.dat", error) == std::uintmax_t(128)
                                                                               << 20;
    };
    // The program is stopped at each look, so that what is seen is what
    // the kill finds.
    for (int step = 0; step < 200000 && !done(); ++step) {
        ::kill(pid, SIGSTOP);
        for (int i = 0; i < 100000 && !stopped(); ++i) ::usleep(10);
        if (holdsAFileIn(pid, work + "/dst")) {
            ::kill(pid, SIGKILL);
            EXPECT_EQ(live.finish(), -1);
            return true;
        }
        ::kill(pid, SIGCONT);
        ::usleep(200);
    }
    return false;
}

// kill -9 in the middle of a copy over an old file leaves its temporary
// file, which nothing can clean up at the time, and the old file; the next
// copy into that folder removes the temporary file.
TEST(Faults, ATemporaryFileLeftByAKilledCopyIsRemovedByTheNextCopy) {
    namespace fs = std::filesystem;
    QTemporaryDir dir;
    const std::string work = QFileInfo(dir.path()).canonicalFilePath().toStdString();
    makeBigCopy(work);
    std::ofstream(work + "/dst/big.dat", std::ios::binary) << "old";
    ASSERT_TRUE(killTheBigCopy(work)) << "the copy ended before it could be caught";
    ASSERT_EQ(temporaryCopies(work + "/dst").size(), 1u);
    EXPECT_EQ(readAll(QString::fromStdString(work + "/dst/big.dat")), "old");

    RunResult again =
        runProgram({"copy.pmb"}, {}, consoleEnvironment(), 60000, QString::fromStdString(work));
    ASSERT_TRUE(again.finished);
    EXPECT_TRUE(temporaryCopies(work + "/dst").empty()) << "the abandoned file is gone";
    EXPECT_EQ(fs::file_size(work + "/dst/big.dat"), std::uintmax_t(128) << 20);
}

// kill -9 in the middle of the first copy of a file leaves nothing at all
// where the file system has files without a name, and else a temporary
// file that the next copy removes: never a part of the file by its name.
TEST(Faults, AKilledFirstCopyLeavesNoPartOfTheFile) {
    namespace fs = std::filesystem;
    QTemporaryDir dir;
    const std::string work = QFileInfo(dir.path()).canonicalFilePath().toStdString();
    makeBigCopy(work);
    const int probe = ::open((work + "/dst").c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    const bool nameless = probe >= 0;
    if (nameless) ::close(probe);
    ASSERT_TRUE(killTheBigCopy(work)) << "the copy ended before it could be caught";
    EXPECT_FALSE(fs::exists(work + "/dst/big.dat"));
    EXPECT_EQ(temporaryCopies(work + "/dst").size(), nameless ? 0u : 1u);

    RunResult again =
        runProgram({"copy.pmb"}, {}, consoleEnvironment(), 60000, QString::fromStdString(work));
    ASSERT_TRUE(again.finished);
    EXPECT_TRUE(temporaryCopies(work + "/dst").empty());
    EXPECT_EQ(fs::file_size(work + "/dst/big.dat"), std::uintmax_t(128) << 20);
}

// A source folder the program cannot list is reported as a copy that
// failed, not passed over as an empty one. Root can list every folder, so
// the program runs as another user.
TEST(Faults, ACopyFromAFolderThatCannotBeListedIsReported) {
    namespace fs = std::filesystem;
    if (QProcess::execute("runuser", {"-u", "nobody", "--", "true"}) != 0)
        GTEST_SKIP() << "cannot run a program as the user nobody (needs root and runuser)";
    QTemporaryDir dir;
    const std::string work = QFileInfo(dir.path()).canonicalFilePath().toStdString();
    fs::create_directories(work + "/src");
    fs::create_directories(work + "/dst");
    std::ofstream(work + "/src/a.txt") << "a";
    std::ofstream(work + "/copy.pmb", std::ios::binary) << "COPY;src;..\\dst;*.*;\r\n";
    using fs::perms;
    fs::permissions(work, perms::owner_all | perms::group_exec | perms::others_exec |
                              perms::others_read | perms::group_read);
    fs::permissions(work + "/src", perms::owner_all | perms::others_exec | perms::group_exec);
    fs::permissions(work + "/dst", perms::all);
    fs::permissions(work + "/copy.pmb", perms::owner_read | perms::owner_write |
                                            perms::others_read | perms::group_read);
    QProcess p;
    p.setProcessEnvironment(consoleEnvironment());
    p.setWorkingDirectory(QString::fromStdString(work));
    p.start("runuser", {"-u", "nobody", "--", kBinary, "copy.pmb"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QByteArray out = p.readAllStandardOutput();
    EXPECT_TRUE(out.contains("Scanning...\nERROR: Error copying SRC/*.*\n")) << out.toStdString();
    EXPECT_TRUE(fs::is_empty(work + "/dst"));
}

// A source folder whose full path is longer than PATH_MAX, reached step by
// step: it cannot be searched by that path, which is reported.
TEST(Faults, ACopyFromAFolderBeyondPathMaxIsReported) {
    QTemporaryDir dir;
    const std::string work = QFileInfo(dir.path()).canonicalFilePath().toStdString();
    const std::string step(200, 'D');
    constexpr int kDepth = 22;  // 4,400 bytes and more
    std::string script;
    int at = ::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(at, 0);
    for (int i = 0; i < kDepth; ++i) {
        ASSERT_EQ(::mkdirat(at, step.c_str(), 0755), 0);
        const int next = ::openat(at, step.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(at);
        ASSERT_GE(next, 0);
        at = next;
        script += "GOTODIR;" + step + ";\r\n";
    }
    for (const char* name : {"SRC", "DST"}) ASSERT_EQ(::mkdirat(at, name, 0755), 0);
    const int file = ::openat(at, "SRC/A.TXT", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    ::close(at);
    script += "COPY;SRC;..\\DST;*.*;\r\n";
    std::ofstream(work + "/deep.pmb", std::ios::binary) << script;

    RunResult r =
        runProgram({"deep.pmb"}, {}, consoleEnvironment(), 30000, QString::fromStdString(work));
    // Taken apart step by step: the whole paths are too long for the
    // temporary folder's own clean-up.
    std::function<void(int, const std::string&)> removeTree = [&](int parent,
                                                                  const std::string& name) {
        const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        std::vector<std::string> names;
        if (DIR* d = ::fdopendir(::dup(fd))) {
            while (const dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    names.emplace_back(e->d_name);
            ::closedir(d);
        }
        for (const std::string& n : names)
            if (::unlinkat(fd, n.c_str(), 0) != 0) removeTree(fd, n);
        ::close(fd);
        ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    };
    const int top = ::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    removeTree(top, step);
    ::close(top);
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(r.out.contains("Scanning...\nERROR: Error copying SRC/*.*\n"))
        << r.out.toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    // The windows started here draw with the tests' fonts only.
    qputenv("FONTCONFIG_FILE", PIMBREL_TEST_FONTCONFIG);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
