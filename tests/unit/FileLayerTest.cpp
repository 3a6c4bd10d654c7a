// The file layer: names found in any letter case, "\" as "/", masks without
// regard to case, on the machine's file system and on the fake alike.
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "FileBackends.h"
#include "platform/FileLayer.h"

namespace {

using Names = std::vector<std::string>;

template <typename Backend>
class FileLayer : public ::testing::Test {
protected:
    // Case twins beside each other, two spellings of one name with neither
    // upper-cased, a name without a dot, a file that a path may run through.
    void SetUp() override {
        int error = 0;
        ASSERT_TRUE(backend.fs().makeFolder(at("Sub"), error));
        for (const char* name : {"Sub/script.pmb", "Sub/Notes.TXT", "a.txt", "A.TXT", "b.TXT",
                                 "B.txt", "README", "x.txt"})
            backend.writeFile(at(name), name);
        ASSERT_TRUE(layer.setCurrentFolder(backend.root(), error));
    }

    std::string at(const std::string& name) const { return backend.root() + "/" + name; }
    // "@" stands for the backend's root folder.
    std::string rooted(const std::string& path) const {
        std::string out = path;
        if (std::size_t p = out.find('@'); p != std::string::npos)
            out.replace(p, 1, backend.root());
        return out;
    }

    Backend backend;
    platform::TFileLayer layer{backend.fs()};
};

TYPED_TEST_SUITE(FileLayer, Backends, BackendName);

TYPED_TEST(FileLayer, FindsNamesAsTheOldPlatformDid) {
    // A row without a mask resolves `path`; a row with one searches the
    // folder `path` for it.
    struct {
        const char* path;
        const char* mask;
        Names expected;
    } cases[] = {
        {"@/Sub/script.pmb", nullptr, {"@/Sub/script.pmb"}},    // exact
        {"@/SUB/SCRIPT.PMB", nullptr, {"@/Sub/script.pmb"}},    // any case
        {"@\\sub\\Script.PMB", nullptr, {"@/Sub/script.pmb"}},  // "\" separates
        {"SUB/SCRIPT.PMB", nullptr, {"Sub/script.pmb"}},        // from the current folder
        {"@/a.txt", nullptr, {"@/a.txt"}},                      // a twin's exact name...
        {"@/A.TXT", nullptr, {"@/A.TXT"}},                      // ...is that twin
        {"@/A.txt", nullptr, {"@/A.TXT"}},                      // else the first in byte order
        {"@/B.TXT", nullptr, {"@/B.txt"}},                      // two candidates
        {"@/SUB\\", nullptr, {"@/Sub/"}},                       // a trailing "\"
        {"@/./sub/../readme", nullptr, {"@/./Sub/../README"}},  // "." and ".." as they stand
        {"@//SUB", nullptr, {"@//Sub"}},                        // an empty part kept
        {"@/NEW/FILE.TXT", nullptr, {"@/NEW/FILE.TXT"}},        // new: as written
        {"@/X.TXT/SUB", nullptr, {"@/x.txt/SUB"}},              // a file on the way
        {"@/S?B/*", nullptr, {"@/S?B/*"}},                      // no wildcards in a path
        {"", nullptr, {""}},
        {"@/SUB", "*.*", {".", "..", "Notes.TXT", "script.pmb"}},
        {"@", "?.TXT", {"A.TXT", "a.txt", "B.txt", "b.TXT", "x.txt"}},  // twins in byte order
        {"@", "readme", {"README"}},
        {"@", "*.*", {".", "..", "A.TXT", "a.txt", "B.txt", "b.TXT", "README", "Sub", "x.txt"}},
        {"@", "*", {".", "..", "A.TXT", "a.txt", "B.txt", "b.TXT", "README", "Sub", "x.txt"}},
        {"@", "*.", {".", ".."}},  // "*.*" alone matches all
        {"@", ".", {"."}},
        {"@", "..", {".."}},
        {"@\\sub\\", "NOTES.*", {"Notes.TXT"}},  // the folder resolved
        {"", "x.???", {"x.txt"}},                // the current folder
        {"@", "[ab].txt", {}},                   // "[" is a plain byte
    };
    for (const auto& c : cases) {
        const std::string path = this->rooted(c.path);
        Names got;
        if (!c.mask) {
            got.push_back(this->layer.resolve(path));
        } else {
            std::vector<platform::TFileInfo> entries;
            int error = 0;
            EXPECT_TRUE(this->layer.search(path, c.mask, entries, error)) << path;
            for (const auto& e : entries) got.push_back(e.name);
        }
        Names expected;
        for (const std::string& e : c.expected) expected.push_back(this->rooted(e));
        EXPECT_EQ(got, expected) << c.path << (c.mask ? std::string(" ") + c.mask : "");
    }
}

TYPED_TEST(FileLayer, ChangesReachTheResolvedEntry) {
    int error = 0;
    platform::TFileLayer& files = this->layer;
    // One name is one of its twins; the other stays.
    ASSERT_TRUE(files.deleteFile(this->rooted("@/A.txt"), error));
    EXPECT_EQ(this->backend.contents(this->at("A.TXT")), std::nullopt);
    EXPECT_EQ(this->backend.contents(this->at("a.txt")), "a.txt");
    // A folder that exists in another case exists.
    EXPECT_FALSE(files.makeFolder(this->rooted("@/SUB"), error));
    EXPECT_EQ(error, EEXIST);
    ASSERT_TRUE(files.append(this->rooted("@\\SUB\\NOTES.TXT"), "+\r\n", error));
    EXPECT_EQ(this->backend.contents(this->at("Sub/Notes.TXT")), "Sub/Notes.TXT+\r\n");
    // What is new is made with its name as written.
    ASSERT_TRUE(files.createFile(this->rooted("@/sub/NEW.txt"), error));
    EXPECT_EQ(this->backend.contents(this->at("Sub/NEW.txt")), "");
    ASSERT_TRUE(files.setCurrentFolder("SUB", error));
    EXPECT_EQ(files.currentFolder(), this->at("Sub"));
}

// A path that begins with two separators names a network share on the old
// platform. Here every call refuses it as a path that cannot be found, and
// none reaches the local folder it would otherwise resolve to.
TYPED_TEST(FileLayer, NetworkPathsAreRefusedByEveryCall) {
    platform::TFileLayer& files = this->layer;
    // //root, \\root, \/root and /\root: each the test's root folder once
    // the two separators are taken as one.
    std::string backslashed = this->rooted("/@");
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    for (const std::string& share :
         {this->rooted("/@"), backslashed, this->rooted("\\@"), "/\\" + backslashed.substr(2)}) {
        SCOPED_TRACE(share);
        ASSERT_TRUE(platform::isNetworkPath(share));
        auto in = [&](const char* name) { return share + "\\" + name; };
        int error = 0;
        platform::TFileInfo info;
        std::vector<platform::TFileInfo> entries{info};
        auto refused = [&](bool done) {
            const bool ok = !done && error == ENOENT;
            error = 0;
            return ok;
        };
        EXPECT_TRUE(refused(files.search(in("Sub"), "*", entries, error)));
        EXPECT_TRUE(entries.empty());
        EXPECT_TRUE(refused(files.stat(in("a.txt"), info, error)));
        EXPECT_TRUE(refused(files.createFile(in("new"), error)));
        EXPECT_TRUE(refused(files.openAppend(in("a.txt"), error) != nullptr));
        EXPECT_TRUE(refused(files.deleteFile(in("x.txt"), error)));
        EXPECT_TRUE(refused(files.deleteFoundFile(share + "/", "x.txt", error)));
        EXPECT_TRUE(refused(files.makeFolder(in("NewDir"), error)));
        EXPECT_TRUE(refused(files.removeFolder(in("Sub"), error)));
        EXPECT_TRUE(refused(files.setCurrentFolder(in("Sub"), error)));
        EXPECT_TRUE(refused(files.copyFile(in("a.txt"), this->at("copy"), error)));
        EXPECT_TRUE(refused(files.copyFile(this->at("a.txt"), in("copy"), error)));
        EXPECT_TRUE(refused(files.copyFileExact(in("a.txt"), this->at("copy"), {}, error)));
        EXPECT_TRUE(refused(files.copyFileExact(this->at("a.txt"), in("copy"), {}, error)));
        EXPECT_FALSE(files.sameEntry(share, this->backend.root()));
        EXPECT_EQ(files.programArgument(in("A.TXT")), in("A.TXT")) << "passed on as written";
    }
    EXPECT_EQ(files.currentFolder(), this->backend.root());
    for (const char* name : {"a.txt", "x.txt", "Sub/Notes.TXT"})
        EXPECT_EQ(this->backend.contents(this->at(name)), name);
    for (const char* name : {"new", "copy", "NewDir"})
        EXPECT_EQ(this->backend.contents(this->at(name)), std::nullopt);
    EXPECT_FALSE(platform::isNetworkPath("/a//b"));
    EXPECT_FALSE(platform::isNetworkPath("\\"));
    EXPECT_FALSE(platform::isNetworkPath("a\\\\b"));
}

TYPED_TEST(FileLayer, SameEntryIsOneEntryHoweverSpelled) {
    platform::TFileLayer& files = this->layer;
    EXPECT_TRUE(files.sameEntry(this->at("Sub"), this->rooted("@\\SUB\\")));
    EXPECT_TRUE(files.sameEntry(this->at("Sub"), this->rooted("@/Sub/../Sub/.")));
    EXPECT_TRUE(files.sameEntry("SUB", this->at("Sub")));
    EXPECT_FALSE(files.sameEntry(this->at("Sub"), this->backend.root()));
    EXPECT_FALSE(files.sameEntry(this->at("a.txt"), this->at("A.TXT")));
    EXPECT_FALSE(files.sameEntry(this->at("gone"), this->at("gone")));
}

TYPED_TEST(FileLayer, AnchorsAPathToTheFolderCurrentNow) {
    platform::TFileLayer& files = this->layer;
    EXPECT_EQ(files.anchored("job.pmb"), this->at("job.pmb"));
    EXPECT_EQ(files.anchored("sub\\Job.PMB"), this->at("sub/Job.PMB"));  // case left as is
    EXPECT_EQ(files.anchored("/etc/x"), "/etc/x");
    EXPECT_EQ(files.anchored(""), "");
    int error = 0;
    ASSERT_TRUE(files.setCurrentFolder("/", error));
    EXPECT_EQ(files.anchored("x"), "/x");
}

TEST(FolderPart, EndsAtTheLastSeparatorOfEitherKind) {
    struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"C:\\TEMP\\*.*", "C:\\TEMP\\"},
        {"a/b\\c", "a/b\\"},
        {"a\\b/c", "a\\b/"},
        {"*.txt", ""},
        {"", ""},
        {"dir/", "dir/"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::folderPart(c.path), c.folder) << c.path;
}

// A program named by a network path is not found, even where the local
// folder of that name holds it.
TEST(FileLayerOnTheMachine, NetworkProgramsAreNotFound) {
    PosixBackend backend;
    platform::TFileLayer layer(backend.fs());
    const std::string sh = std::filesystem::canonical("/bin/sh").string();
    ASSERT_EQ(layer.findProgram(sh, ""), sh);
    std::string backslashed = "/" + sh;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    for (const std::string& name : {"/" + sh, backslashed, "\\" + sh})
        EXPECT_EQ(layer.findProgram(name, ""), "") << name;
}

// What a program is started with: its first argument is the name of the
// file found, in that file's letter case (a bare name as a bare name, a
// path as the path found), as a shell that found it would give it; every
// other argument keeps its case unless it names an existing entry only in
// another one.
TEST(FileLayerOnTheMachine, AProgramCallNamesTheFileFound) {
    PosixBackend backend;
    platform::TFileLayer layer(backend.fs());
    const std::string root = backend.root();
    ASSERT_EQ(::mkdir((root + "/Bin").c_str(), 0755), 0);
    backend.writeFile(root + "/Bin/Tool", "#!/bin/sh\n");
    ASSERT_EQ(::chmod((root + "/Bin/Tool").c_str(), 0755), 0);
    for (const char* name : {"a.txt", "A.TXT", "Mixed.Txt"})
        backend.writeFile(root + "/" + name, name);
    int error = 0;
    ASSERT_TRUE(layer.setCurrentFolder(root, error));
    struct {
        Names words;
        std::string program;
        Names arguments;
    } cases[] = {
        {{"TOOL", "-lR"}, root + "/Bin/Tool", {"Tool", "-lR"}},
        {{"tool"}, root + "/Bin/Tool", {"Tool"}},
        {{"bin\\TOOL"}, "Bin/Tool", {"Bin/Tool"}},
        {{root + "/BIN/tool"}, root + "/Bin/Tool", {root + "/Bin/Tool"}},
        {{"Tool", "a.txt", "A.txt", "mixed.txt", "Mixed.Txt", "Other.Txt"},
         root + "/Bin/Tool",
         {"Tool", "a.txt", "A.TXT", "Mixed.Txt", "Mixed.Txt", "Other.Txt"}},
        {{"No-Such", "Arg"}, "", {"No-Such", "Arg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.front());
        const platform::TProgramCall call = layer.programCall(c.words, root + "/Bin");
        EXPECT_EQ(call.program, c.program);
        EXPECT_EQ(call.arguments, c.arguments);
    }
}

// Paths the machine refuses: the resolver stops at them and gives the rest
// as written, quickly, and the call then fails on the machine's own terms.
TEST(FileLayerOnTheMachine, OddPathsFailWithoutHanging) {
    PosixBackend backend;
    platform::TFileLayer layer(backend.fs());
    const std::string root = backend.root();
    ASSERT_EQ(::symlink("loop", (root + "/loop").c_str()), 0);
    const std::string long4000 = root + "/" + std::string(4000, 'A');
    std::string deep = root;
    while (deep.size() < 4000) deep += "/SUB";
    struct {
        std::string path;
        std::string resolved;
        int createError;
    } cases[] = {
        {root + "/LOOP/X", root + "/loop/X", ELOOP},
        {long4000, long4000, ENAMETOOLONG},
        {deep + "/F", deep + "/F", ENOENT},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(layer.resolve(c.path), c.resolved);
        int error = 0;
        EXPECT_FALSE(layer.createFile(c.path, error));
        EXPECT_EQ(error, c.createError) << c.path.substr(0, 80);
    }
}

}  // namespace
