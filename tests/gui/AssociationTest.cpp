// "Associate PMB": the files the desktop reads, as its own tools read them.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "FormFixture.h"
#include "Sanitizers.h"
#include "XvfbDisplay.h"
#include "platform/Association.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Association : public FormFixture {
protected:
    QTemporaryDir dir;
    std::string data, config;

    void SetUp() override {
        data = dir.filePath("data").toStdString();
        config = dir.filePath("config").toStdString();
        env.set("XDG_DATA_HOME", data);
        env.set("XDG_CONFIG_HOME", config);
        env.set("HOME", dir.path().toStdString());
        env.set("PATH", qEnvironmentVariable("PATH").toStdString());
    }
    void click() { form->associateButton()->click(); }

    // Every file under the temporary folder with its bytes and time.
    std::map<std::string, std::pair<std::string, std::int64_t>> snapshot() const {
        std::map<std::string, std::pair<std::string, std::int64_t>> out;
        for (const auto& e : fs::recursive_directory_iterator(dir.path().toStdString())) {
            if (!e.is_regular_file()) continue;
            struct stat st {};
            ::stat(e.path().c_str(), &st);
            out[e.path().string()] = {
                slurp(e.path()), std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
        }
        return out;
    }
    // A desktop tool run with this test's XDG folders.
    QString tool(const QString& program, const QStringList& args) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("XDG_DATA_HOME", QString::fromStdString(data));
        e.insert("XDG_CONFIG_HOME", QString::fromStdString(config));
        e.insert("XDG_DATA_DIRS", "/usr/share");
        e.remove("XDG_CURRENT_DESKTOP");
        p.setProcessEnvironment(e);
        p.start(program, args);
        p.waitForFinished(20000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    static bool have(const char* program) {
        return !QStandardPaths::findExecutable(program).isEmpty();
    }
};

TEST_F(Association, TheDesktopOpensScriptsWithTheProgram) {
    makeForm({}, "/opt/My Programs/pimbrel");  // a path with blanks
    click();
    EXPECT_TRUE(dialogs.errorsShown().empty());
    const std::string entry = slurp(data + "/applications/korvessa-pimbrel.desktop");
    EXPECT_NE(entry.find("Name=Korvessa Pimbrel\n"), std::string::npos);
    // The desktop runs a script in its own folder, as file managers open
    // documents.
    EXPECT_NE(entry.find("Exec=\"/opt/My Programs/pimbrel\" --script-folder %f\n"),
              std::string::npos)
        << entry;
    EXPECT_NE(entry.find("MimeType=application/x-korvessa-pimbrel;\n"), std::string::npos);
    EXPECT_NE(slurp(data + "/mime/packages/korvessa-pimbrel.xml").find("<comment>Korvessa Pimbrel"),
              std::string::npos);
    EXPECT_NE(entry.find("\nStartupWMClass=Pimbrel\n"), std::string::npos) << entry;
    // The program's icon and a script's, which is not the program's, at
    // every size the desktop draws.
    std::vector<std::string> icons = {"scalable/apps/korvessa-pimbrel.svg"};
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icons.push_back(std::to_string(size) + "x" + std::to_string(size) +
                        "/apps/korvessa-pimbrel.png");
    for (const std::string& icon : icons) {
        std::string document = icon;
        document.replace(document.find("/apps/korvessa-pimbrel"), 22,
                         "/mimetypes/application-x-korvessa-pimbrel");
        const std::string program = slurp(data + "/icons/hicolor/" + icon);
        EXPECT_FALSE(program.empty()) << icon;
        EXPECT_FALSE(slurp(data + "/icons/hicolor/" + document).empty()) << document;
        EXPECT_TRUE(program != slurp(data + "/icons/hicolor/" + document))
            << document << " is the program's icon";
    }
    EXPECT_NE(slurp(config + "/mimeapps.list")
                  .find("[Default "
                        "Applications]\napplication/x-korvessa-pimbrel=korvessa-pimbrel.desktop\n"),
              std::string::npos);
    EXPECT_TRUE(logLines().empty()) << "nothing is logged";

    if (!have("mimetype") || !have("xdg-mime") || !have("desktop-file-validate"))
        GTEST_SKIP() << "needs the desktop's tools (scripts/setup installs them)";
    PIMBREL_SKIP_QPROCESS_UNDER_TSAN();
    for (const char* name : {"job.PMB", "job.pmb", "Job.Pmb"}) {
        const QString file = dir.filePath(name);
        std::ofstream(file.toStdString()) << "SAY;x;\r\n";
        EXPECT_TRUE(tool("mimetype", {"-b", file}).contains("application/x-korvessa-pimbrel"))
            << name;
    }
    EXPECT_EQ(tool("xdg-mime", {"query", "default", "application/x-korvessa-pimbrel"}),
              "korvessa-pimbrel.desktop");
    QProcess validate;
    validate.start("desktop-file-validate",
                   {QString::fromStdString(data + "/applications/korvessa-pimbrel.desktop")});
    validate.waitForFinished(20000);
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
}

TEST_F(Association, ASecondClickChangesNoByteAndOtherDefaultsStay) {
    fs::create_directories(config);
    std::ofstream(config + "/mimeapps.list")
        << "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
           "text/html=browser.desktop\n";
    makeForm({}, "/usr/local/bin/pimbrel");
    click();
    const auto first = snapshot();
    const std::string list = slurp(config + "/mimeapps.list");
    EXPECT_EQ(
        list,
        "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
        "text/html=browser.desktop\napplication/x-korvessa-pimbrel=korvessa-pimbrel.desktop\n");
    click();
    EXPECT_EQ(snapshot(), first);
    EXPECT_TRUE(dialogs.errorsShown().empty());
}

TEST_F(Association, AWriteThatFailsShowsItsBox) {
    std::ofstream(data) << "a file where a folder should be";
    makeForm({});
    click();
    ASSERT_EQ(dialogs.errorsShown().size(), 1u);
    EXPECT_EQ(dialogs.errorsShown()[0].rfind("Pimbrel: Cannot create folder " + data, 0), 0u)
        << dialogs.errorsShown()[0];
}

// Without a home folder to put them in, nothing is written: not into
// "/.local" and "/.config", and not into the one XDG folder that is set.
TEST_F(Association, WithoutAHomeFolderItRefusesWithItsBox) {
    const std::string path = qEnvironmentVariable("PATH").toStdString();
    struct {
        const char* name;
        platform::TMemoryEnvironment::Variables variables;
        std::string error;
    } cases[] = {
        {"HOME unset", {{"PATH", path}}, "Pimbrel: Cannot find the home folder: HOME is not set"},
        {"HOME empty",
         {{"PATH", path}, {"HOME", ""}},
         "Pimbrel: Cannot find the home folder: HOME is not set"},
        {"HOME empty, one XDG folder set",
         {{"PATH", path}, {"HOME", ""}, {"XDG_DATA_HOME", data}},
         "Pimbrel: Cannot find the home folder: HOME is not set"},
        {"HOME relative",
         {{"PATH", path}, {"HOME", "home"}, {"XDG_CONFIG_HOME", config}},
         "Pimbrel: Cannot find the home folder: HOME is not an absolute path"},
    };
    for (const auto& c : cases) {
        env = platform::TMemoryEnvironment(c.variables);
        makeForm({});
        const std::size_t before = dialogs.errorsShown().size();
        click();
        ASSERT_EQ(dialogs.errorsShown().size(), before + 1) << c.name;
        EXPECT_EQ(dialogs.errorsShown().back(), c.error) << c.name;
        EXPECT_TRUE(snapshot().empty()) << c.name << ": nothing written";
    }
    EXPECT_FALSE(fs::exists("/.local/share/applications/korvessa-pimbrel.desktop"));
    EXPECT_FALSE(fs::exists("/.config/mimeapps.list"));
    EXPECT_FALSE(fs::exists("home"));

    env = platform::TMemoryEnvironment(
        {{"PATH", path}, {"XDG_DATA_HOME", data}, {"XDG_CONFIG_HOME", config}});
    makeForm({});
    const std::size_t refused = dialogs.errorsShown().size();
    click();
    EXPECT_EQ(dialogs.errorsShown().size(), refused) << "both XDG folders set need no home";
    EXPECT_TRUE(fs::exists(config + "/mimeapps.list"));
}

// A mimeapps.list that the user keeps elsewhere and links to (dotfiles) is
// written where it is, and every file keeps its permission bits.
TEST_F(Association, TheDefaultIsWrittenThroughALinkAndKeepsItsMode) {
    const std::string dotfiles = dir.filePath("dotfiles").toStdString();
    const std::string kept = dotfiles + "/mimeapps.list";
    struct {
        const char* name;
        std::string link;  // what config/mimeapps.list links to; none: it is the file
    } cases[] = {
        {"a relative link", "../dotfiles/mimeapps.list"},
        {"an absolute link", kept},
        {"a plain file", ""},
    };
    for (const auto& c : cases) {
        fs::remove_all(config);
        fs::remove_all(dotfiles);
        fs::create_directories(config);
        fs::create_directories(dotfiles);
        const std::string file = c.link.empty() ? config + "/mimeapps.list" : kept;
        std::ofstream(file) << "[Default Applications]\ntext/html=browser.desktop\n";
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
        if (!c.link.empty()) fs::create_symlink(c.link, config + "/mimeapps.list");
        makeForm({});
        click();
        EXPECT_TRUE(dialogs.errorsShown().empty()) << c.name;
        if (!c.link.empty()) {
            ASSERT_TRUE(fs::is_symlink(config + "/mimeapps.list")) << c.name << ": the link stays";
            EXPECT_EQ(fs::read_symlink(config + "/mimeapps.list").string(), c.link) << c.name;
        }
        EXPECT_EQ(slurp(file),
                  "[Default Applications]\ntext/html=browser.desktop\n"
                  "application/x-korvessa-pimbrel=korvessa-pimbrel.desktop\n")
            << c.name;
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << c.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(dotfiles), fs::directory_iterator{}),
                  c.link.empty() ? 0 : 1)
            << c.name << ": no temporary file left";
    }
}

// The folders it makes are the user's alone; one that was there stays as
// it was.
TEST_F(Association, NewFoldersArePrivate) {
    fs::create_directories(data);
    ASSERT_EQ(::chmod(data.c_str(), 0755), 0);
    makeForm({});
    click();
    EXPECT_TRUE(dialogs.errorsShown().empty());
    std::size_t made = 0;
    for (const std::string& top : {data, config}) {
        for (const auto& e : fs::recursive_directory_iterator(top)) {
            // The desktop's caches are its tools' own.
            if (!e.is_directory() || e.path().parent_path() == data + "/mime") continue;
            struct stat st {};
            ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0700u) << e.path();
            ++made;
        }
    }
    EXPECT_GT(made, 10u);
    struct stat st {};
    ASSERT_EQ(::stat(data.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u) << "a folder that was there is left alone";
    ASSERT_EQ(::stat(config.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// The program's part of the Exec line: quoted only when the path holds a
// character the desktop entry standard reserves, as a plain window
// manager's xdg-open takes the line's first word for the program; inside
// quotes " ` $ \ take a backslash, and the value's own escapes come on top.
TEST(DesktopExec, QuotesThePathOnlyWhenItMust) {
    struct {
        std::string path, exec;
    } cases[] = {
        {"/usr/bin/pimbrel", "/usr/bin/pimbrel"},
        {"/opt/pimbrel-2.0/bin/p_x+y@z,=.:", "/opt/pimbrel-2.0/bin/p_x+y@z,=.:"},
        {"/home/ann/100%/pimbrel", "/home/ann/100%%/pimbrel"},
        {"/opt/My Programs/pimbrel", "\"/opt/My Programs/pimbrel\""},
        {"/a b/100%", "\"/a b/100%%\""},
        {"/a\tb", "\"/a\\tb\""},
        {"/a\nb", "\"/a\\nb\""},
        {"/a\"b", "\"/a\\\\\"b\""},
        {"/it's", "\"/it's\""},
        {"/a\\b", "\"/a\\\\\\\\b\""},
        {"/a$b", "\"/a\\\\$b\""},
        {"/a`b", "\"/a\\\\`b\""},
        {"/a/b\xc3\xa9", "/a/b\xc3\xa9"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::desktopExecQuoted(c.path), c.exec) << c.path;
    for (char reserved : std::string("><~|&;*?#()")) {
        const std::string path = std::string("/a") + reserved + "b";
        EXPECT_EQ(platform::desktopExecQuoted(path), "\"" + path + "\"") << path;
    }
}

// What the desktop's own parser (GLib's, through `gio launch`) makes of the
// Exec line: the program at exactly that path, for every reserved character.
// (GLib looks for the program before it reads %% as %, so a path with a %
// is beyond it, quoted or not.)
TEST(DesktopExec, TheDesktopsParserFindsTheProgram) {
    if (QStandardPaths::findExecutable("gio").isEmpty()) GTEST_SKIP() << "needs gio";
    PIMBREL_SKIP_QPROCESS_UNDER_TSAN();
    QTemporaryDir dir;
    const fs::path said = dir.filePath("said").toStdString();
    int n = 0;
    for (const std::string name :
         {"plain", "a b", "tab\tx", "q\"x", "it's", "back\\slash", "a$b", "a`b", "><~|&;*?#()"}) {
        const fs::path folder = dir.filePath(QString("p%1").arg(n++)).toStdString();
        fs::create_directories(folder / name);
        const fs::path program = folder / name / "pimbrel";
        std::ofstream(program) << "#!/bin/sh\nprintf '%s|%s' \"$0\" \"$1\" > '" << said.string()
                               << "'\n";
        fs::permissions(program, fs::perms::owner_all);
        const fs::path entry = folder / "t.desktop";
        std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=t\nExec="
                             << platform::desktopExecQuoted(program.string())
                             << " --script-folder %f\n";
        fs::remove(said);
        QProcess gio;
        gio.start("gio", {"launch", QString::fromStdString(entry.string()), "/tmp/x.pmb"});
        gio.waitForFinished(20000);
        for (int i = 0; i < 100 && !fs::exists(said); ++i) QTest::qWait(50);
        EXPECT_EQ(slurp(said), program.string() + "|--script-folder")
            << name << ": " << gio.readAllStandardError().toStdString();
    }
}

// On a desktop that xdg-open does not know (a plain window manager), it
// reads the desktop entry itself: after "Associate PMB", `xdg-open job.pmb`
// runs the script with the program.
TEST_F(Association, XdgOpenOnAPlainWindowManagerRunsTheScript) {
    // The program under ThreadSanitizer also reports the desktop's libraries.
    PIMBREL_SKIP_QPROCESS_UNDER_TSAN();
    if (!have("xdg-open") || !have("xdg-mime") || !have("mimetype") ||
        !have("update-mime-database"))
        GTEST_SKIP() << "needs xdg-utils, mimetype and update-mime-database";
    if (std::string(PIMBREL_BINARY).find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos)
        GTEST_SKIP() << "the build folder's path needs quotes, which xdg-open cannot read";
    QProcessEnvironment base;
    for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (qEnvironmentVariableIsSet(name)) base.insert(name, qEnvironmentVariable(name));
    base.insert("HOME", dir.path());
    base.insert("XDG_DATA_HOME", QString::fromStdString(data));
    base.insert("XDG_CONFIG_HOME", QString::fromStdString(config));
    base.insert("XDG_DATA_DIRS", "/usr/share");
    base.insert("FONTCONFIG_FILE", PIMBREL_TEST_FONTCONFIG);
    // Under the sanitizers, what the desktop's libraries keep is theirs.
    base.insert("LSAN_OPTIONS", "suppressions=" PIMBREL_SOURCE_DIR "/tests/e2e/lsan.supp");
    XvfbDisplay x(base);
    if (!x.running()) GTEST_SKIP() << "needs Xvfb";

    makeForm({}, PIMBREL_BINARY);
    click();
    ASSERT_TRUE(dialogs.errorsShown().empty()) << dialogs.errorsShown()[0];
    const fs::path jobs = dir.filePath("jobs").toStdString();
    fs::create_directories(jobs);
    // In its own folder, as the entry asks; the name upper-cased, as every
    // field is.
    std::ofstream(jobs / "job.pmb", std::ios::binary) << "CREATE;made.txt;\r\n";
    QProcess open;
    open.setProcessEnvironment(x.environment());
    open.setWorkingDirectory(QString::fromStdString(jobs.string()));
    open.start("xdg-open", {"job.pmb"});
    ASSERT_TRUE(open.waitForFinished(60000));
    const std::string said = open.readAllStandardError().toStdString();
    EXPECT_EQ(open.exitCode(), 0) << said;
    std::string made;
    for (const auto& e : fs::directory_iterator(jobs)) made += e.path().filename().string() + " ";
    EXPECT_NE(made.find("MADE.TXT"), std::string::npos) << made << said;
}

}  // namespace
