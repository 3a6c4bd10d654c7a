// The file-system surface: the search rules, and the machine's file system
// and the test fake giving the same answers case by case.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <utility>

#include "FakeFileSystem.h"
#include "FileBackends.h"
#include "platform/FileSystem.h"
#include "platform/PosixFileSystem.h"

namespace {

using platform::TFileInfo;
using Names = std::vector<std::string>;

// The value is odd, so it is the second half of its two-second step: 1614834366 shares the step
// and 1614834368 begins the next. The step tests below rest on that, so an even value here would
// turn their "one step" and "across a step's end" rows round.
constexpr std::time_t k2021_03_04_050607 = 1614834367;  // UTC
// 2021-10-31 00:30:00 UTC, 02:30 summer time in Berlin; an hour later it is
// 02:30 again, in winter time.
constexpr std::time_t kBerlinFoldEarly = 1635640200;
// The shift has to be done in 64 bits, as 5 << 30 does not fit an int. The result, 5368709120,
// lies above 2^32, so a size cut to 32 bits would come out as 1073741824 and be noticed.
constexpr std::uint64_t kFiveGiB = 5ull << 30;

// TZ for as long as it lives: what depends on local time would show it.
class TZone {
public:
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may no longer hold it once the variable is changed. tzset then makes the C library take up
    // the new zone at once.
    explicit TZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Restores the state found by the constructor, where an unset variable is not the same as an
    // empty one, and calls tzset again so that later tests in this process do not keep the zone.
    // Objects must end in reverse order of their making, or an inner zone would be put back last.
    ~TZone() {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // A copy would restore the variable a second time when it is destroyed, possibly in the middle
    // of another object's life.
    TZone(const TZone&) = delete;
    TZone& operator=(const TZone&) = delete;

private:
    // No value means that TZ was not set at all, and the destructor then unsets it.
    std::optional<std::string> old_;
};

// --- The shared rules -------------------------------------------------------

TEST(FileMask, MatchesByTheOldPlatformsRules) {
    // Names and masks are compared as bytes, so the rows hold raw UTF-8 and Latin-1 bytes too.
    // Folding covers the ASCII letters alone: "ABC" fits "abc", while 0xE9 and 0xC9 stay different
    // although they are one letter in Latin-1.
    struct {
        const char* mask;
        const char* name;
        bool matches;
    } cases[] = {
        {"*", "abc", true},
        {"*.*", "readme", true},  // no dot needed
        {"*.*", ".", true},
        {"*.*", "..", true},
        {"*.txt", "notes.TXT", true},
        {"*.txt", "txt", false},
        {"a*", "a", true},  // a star may match nothing
        {"*b", "aaab", true},
        {"*b", "aaba", false},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXcYb", false},
        {"*a*b", "aaXab", true},  // the first try of the star is not the one that fits
        {"**", "x", true},
        {"?", "a", true},
        {"?", "ab", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"??", "\xc3\xa9", true},  // one byte each, not one character
        {"ABC", "abc", true},
        {"abc", "AbC", true},
        {"@", "`", false},  // 0x40 and 0x60 differ as letters do, but are none
        {"[", "{", false},
        {"[a]", "a", false},  // no classes: "[" is a byte like any other
        {"[a]", "[A]", true},
        {"\xe9", "\xc9", false},  // Latin-1 e acute and E acute: not folded
        {"\xe9", "\xe9", true},
        {"abc", "abcd", false},
        {"abcd", "abc", false},
    };
    // PrintToString writes bytes that are not printable as escapes, so a failing row with "\xe9"
    // can still be read in the output.
    for (const auto& c : cases)
        EXPECT_EQ(platform::maskMatches(c.mask, c.name), c.matches)
            << "mask " << testing::PrintToString(c.mask) << " name "
            << testing::PrintToString(c.name);
}

// No time is measured: a matcher that went back into each star would show by not coming to an end.
// The three calls cover a last letter that the name lacks, the same mask ending in a star that
// takes the rest, and a long run of stars that has to count as one.
TEST(FileMask, ManyStarsAgainstALongNameEnd) {
    // Backtracking into every star would take about 10000^8 steps here.
    const std::string name(10000, 'a');
    EXPECT_FALSE(platform::maskMatches("*a*a*a*a*a*a*a*a*b", name));
    EXPECT_TRUE(platform::maskMatches("*a*a*a*a*a*a*a*a*", name));
    EXPECT_FALSE(platform::maskMatches(std::string(5000, '*') + "b", name));
}

// Letters are folded upward, which shows in the place of the bytes between the two alphabets: "z"
// counts as 0x5A and so comes before "[" at 0x5B, where folding downward would put "[" before "a".
// Names equal after folding fall back to their raw bytes, giving "AB", "Ab", "ab". The byte 0xE9
// comes last, so bytes are compared as unsigned.
TEST(SearchOrder, DotsFirstThenBytesWithLettersFolded) {
    Names names = {"b",  "_", "A1", "B",    "..", "a",       "{", "-x", "Ab", "ab",
                   "AB", "`", ".",  "\xe9", "Z",  ".hidden", "[", "A",  "z",  "+"};
    std::vector<TFileInfo> entries;
    // Only the name is filled in, as the order must not depend on the other fields; a folder, for
    // one, gets no special place.
    for (auto& n : names) entries.push_back(TFileInfo{.name = n});
    platform::sortSearchOrder(entries);
    Names sorted;
    for (auto& e : entries) sorted.push_back(e.name);
    // "+" and "-x" sort below "." as bytes, but "." and ".." always lead.
    EXPECT_EQ(sorted, (Names{".",  "..", "+", "-x", ".hidden", "A", "a", "A1", "AB", "Ab",
                             "ab", "B",  "b", "Z",  "z",       "[", "_", "`",  "{",  "\xe9"}));
}

// A step is the time divided by two and rounded down. Rounding toward zero would send both -1 and
// 0 to step 0 and make the times on either side of the epoch equal. The rows at the limits of the
// type also catch arithmetic that adds to a time or subtracts two of them, as that could overflow.
TEST(TimeStep, TwoTimesAreEqualInTheSameTwoSecondStepOfUtc) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    struct {
        const char* name;
        std::int64_t a, b;
        bool equal;
    } cases[] = {
        {"one step", k2021_03_04_050607 - 1, k2021_03_04_050607, true},
        {"across a step's end", k2021_03_04_050607, k2021_03_04_050607 + 1, false},
        {"the epoch's step", 0, 1, true},
        {"across the epoch", -1, 0, false},  // rounded down, not toward zero
        {"the step before the epoch", -2, -1, true},
        {"across a step before the epoch", -3, -2, false},
        // Where summer time ends in Berlin, 02:30 comes twice: an hour apart.
        {"the hour that comes twice", kBerlinFoldEarly, kBerlinFoldEarly + 3600, false},
        {"1975 against 1979", 170856000, 297086400, false},  // 1 June, noon UTC
        {"2110 against 2120", 4432824000, 4748443200, false},
        {"the last steps", kMax - 1, kMax, true},
        {"the first steps", kMin, kMin + 1, true},
    };
    // Each pair is asked in both orders, because the answer must not depend on which time is the
    // source's and which the target's.
    for (const auto& c : cases) {
        EXPECT_EQ(platform::sameTimeStep(c.a, c.b), c.equal) << c.name;
        EXPECT_EQ(platform::sameTimeStep(c.b, c.a), c.equal) << c.name;
    }
    // The step numbers themselves: -3 / 2 is -1.5 and goes down to -2, while 3 / 2 goes down to 1.
    // The smallest value is even, so halving it is exact and plain division gives the expected
    // number.
    EXPECT_EQ(platform::timeStep(-1), -1);
    EXPECT_EQ(platform::timeStep(-3), -2);
    EXPECT_EQ(platform::timeStep(3), 1);
    EXPECT_EQ(platform::timeStep(kMin), kMin / 2);
}

// Separators at the end are dropped before the last part is taken, so "a//b//" gives "b". A path
// made of separators alone keeps one of them, an empty path stays empty, and "." and ".." are
// returned as they stand without being resolved.
TEST(EntryName, IsTheLastPartOfThePath) {
    struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"a/b", "b"}, {"a/b/", "b"}, {"a//b//", "b"}, {"b", "b"}, {"/x", "x"},
        {"/", "/"},   {"//", "/"},   {"", ""},        {".", "."}, {"a/..", ".."},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::entryName(c.path), c.name) << c.path;
}

// --- Two file systems, one set of cases -----------------------------------

template <typename Backend>
class FileSystemContract : public ::testing::Test {
protected:
    // The backend must be declared before the reference below it: members are initialised in the
    // order of declaration, and fs is taken from a backend that has to exist by then.
    Backend backend;
    platform::TFileSystem& fs = backend.fs();

    // Gives full paths, so a test that changes the current folder can go on naming its entries in
    // the same way.
    std::string at(const std::string& name) const { return backend.root() + "/" + name; }

    // A call's errno value, 0 for success, -1 for a failure that gave none.
    static int result(bool ok, int error) { return ok ? 0 : error != 0 ? error : -1; }
    // This wrapper and those after it start with an error of 0 for each call and pass it through
    // result(). A value left by an earlier call can therefore not pass for this one's, and a
    // failure that sets no error shows as -1 instead of looking like success.
    int createFile(const std::string& p) {
        int e = 0;
        bool ok = fs.createFile(p, e);
        return result(ok, e);
    }
    int append(const std::string& p, std::string_view bytes) {
        int e = 0;
        bool ok = fs.append(p, bytes, e);
        return result(ok, e);
    }
    int deleteFile(const std::string& p) {
        int e = 0;
        bool ok = fs.deleteFile(p, e);
        return result(ok, e);
    }
    int makeFolder(const std::string& p) {
        int e = 0;
        bool ok = fs.makeFolder(p, e);
        return result(ok, e);
    }
    int removeFolder(const std::string& p) {
        int e = 0;
        bool ok = fs.removeFolder(p, e);
        return result(ok, e);
    }
    int setCurrentFolder(const std::string& p) {
        int e = 0;
        bool ok = fs.setCurrentFolder(p, e);
        return result(ok, e);
    }
    // Uses the form of copyFile without a progress callback; tests that need to act during a copy
    // call fs.copyFile themselves.
    int copyFile(const std::string& from, const std::string& to) {
        int e = 0;
        bool ok = fs.copyFile(from, to, e);
        return result(ok, e);
    }
    int statError(const std::string& p) {
        TFileInfo info;
        int e = 0;
        bool ok = fs.stat(p, info, e);
        return result(ok, e);
    }
    // A failed stat is recorded with its path and error text, but the test goes on with a
    // default-made TFileInfo, so further failures may follow from the first.
    TFileInfo info(const std::string& p) {
        TFileInfo i;
        int e = 0;
        EXPECT_TRUE(fs.stat(p, i, e)) << p << ": " << std::strerror(e);
        return i;
    }
    // Expects the search to succeed, even when nothing fits the mask: an empty result is no error.
    // Searches that should fail call fs.search directly.
    std::vector<TFileInfo> entries(const std::string& folder, const std::string& mask) {
        std::vector<TFileInfo> found;
        int e = 0;
        EXPECT_TRUE(fs.search(folder, mask, found, e)) << folder << ": " << std::strerror(e);
        return found;
    }
    // Keeps the order in which the search delivered the entries. Comparing this list with a
    // written one therefore checks the order as well as the selection.
    Names names(const std::string& folder, const std::string& mask = "*") {
        Names out;
        for (auto& e : entries(folder, mask)) out.push_back(e.name);
        return out;
    }
    // Files and one folder whose names show each rule of the order and masks.
    void makeNamesFolder() {
        // ASSERT_EQ returns from the function it stands in and so needs one that returns void. It
        // ends this helper alone, not the test that called it.
        for (const char* name :
             {"b", "A", "a", "B1", "Z", "[x", "_x", ".hidden", "notes.TXT", "\xc3\xa9"}) {
            ASSERT_EQ(createFile(at(name)), 0) << name;
        }
        ASSERT_EQ(makeFolder(at("sub")), 0);
    }
};

// Each TYPED_TEST below is built and run once for each type in Backends, which is what holds the
// implementations to the same answers. The fixture is then a base class that depends on the
// template parameter, so test bodies must reach its members through "this->".
TYPED_TEST_SUITE(FileSystemContract, Backends, BackendName);

TYPED_TEST(FileSystemContract, SearchDeliversDotsFirstThenFoldedByteOrder) {
    this->makeNamesFolder();
    // Folders are not put first: "sub" takes its place among the files.
    EXPECT_EQ(this->names(this->backend.root()),
              (Names{".", "..", ".hidden", "A", "a", "b", "B1", "notes.TXT", "sub", "Z", "[x", "_x",
                     "\xc3\xa9"}));
}

TYPED_TEST(FileSystemContract, SearchSelectsByMask) {
    this->makeNamesFolder();
    // Taken with the mask "*" and then expected from "*.*" as well, although names such as "Z" and
    // "sub" have no dot.
    const Names all = this->names(this->backend.root());
    struct {
        const char* mask;
        Names want;
    } cases[] = {
        {"*.*", all},
        {"?", {".", "A", "a", "b", "Z"}},
        {"??", {"..", "B1", "[x", "_x", "\xc3\xa9"}},
        {"a", {"A", "a"}},
        {"B?", {"B1"}},
        {"*.txt", {"notes.TXT"}},
        {"[x", {"[x"}},
        {"[ab]", {}},
        {"\xc3\x89", {}},  // upper-case E acute in UTF-8: bytes above 127 are not folded
        {"\xc3\xa9", {"\xc3\xa9"}},
        {".*", {".", "..", ".hidden"}},
        {"s*b", {"sub"}},
        {"missing", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(this->names(this->backend.root(), c.mask), c.want) << c.mask;
}

TYPED_TEST(FileSystemContract, SearchRefusesWhatIsNoReadableFolder) {
    this->backend.writeFile(this->at("file"), "x");
    struct {
        std::string folder;
        int error;
    } cases[] = {
        {this->at("missing"), ENOENT},
        {this->at("file"), ENOTDIR},
        {this->at("missing/deeper"), ENOENT},
    };
    for (const auto& c : cases) {
        // The list starts with an entry in it to show that a failed search empties it; a caller
        // that ignored the failure would otherwise work on old names.
        std::vector<TFileInfo> found{TFileInfo{.name = "stale"}};
        int error = 0;
        EXPECT_FALSE(this->fs.search(c.folder, "*", found, error)) << c.folder;
        EXPECT_EQ(error, c.error) << c.folder;
        EXPECT_TRUE(found.empty()) << c.folder;
    }
}

TYPED_TEST(FileSystemContract, AttributesDescribeTheEntry) {
    auto& b = this->backend;
    b.writeFile(this->at("plain"), "12345");
    b.writeFile(this->at(".dot"), "");
    b.writeFile(this->at("locked"), "");
    b.setReadOnly(this->at("locked"), true);
    ASSERT_EQ(this->makeFolder(this->at("dir")), 0);
    b.makeSystemEntry(this->at("special"));

    // The rows stand in search order, since the loop pairs them with the found entries by index.
    // They also fix the less obvious values: "." and ".." are not hidden although they begin with
    // a dot, and folders and system entries report a size of 0.
    struct Want {
        const char* name;
        bool folder, hidden, system, readOnly;
        std::uint64_t size;
    } cases[] = {
        {".", true, false, false, false, 0},       {"..", true, false, false, false, 0},
        {".dot", false, true, false, false, 0},    {"dir", true, false, false, false, 0},
        {"locked", false, false, false, true, 0},  {"plain", false, false, false, false, 5},
        {"special", false, false, true, false, 0},
    };
    std::vector<TFileInfo> found = this->entries(b.root(), "*");
    // Has to stop the test when the counts differ, because the loop below uses one index for both
    // lists.
    ASSERT_EQ(found.size(), std::size(cases));
    for (std::size_t i = 0; i < found.size(); ++i) {
        const Want& w = cases[i];
        const TFileInfo& e = found[i];
        SCOPED_TRACE(w.name);
        EXPECT_EQ(e.name, w.name);
        EXPECT_EQ(e.folder, w.folder);
        EXPECT_EQ(e.hidden, w.hidden);
        EXPECT_EQ(e.system, w.system);
        EXPECT_EQ(e.readOnly, w.readOnly);
        EXPECT_EQ(e.size, w.size);
        // stat describes the entry just as search does.
        TFileInfo s = this->info(this->at(w.name));
        EXPECT_EQ(s.name, w.name);
        EXPECT_EQ(s.folder, e.folder);
        EXPECT_EQ(s.hidden, e.hidden);
        EXPECT_EQ(s.system, e.system);
        EXPECT_EQ(s.readOnly, e.readOnly);
        EXPECT_EQ(s.size, e.size);
        EXPECT_EQ(s.time, e.time);
    }
}

// ENOENT means that a part of the path is missing, ENOTDIR that a part is there but cannot be
// walked through. A separator after a file's name already asks for a folder. Shortening
// "file/../file" as text would find the file and hide the error; the last check shows that ".."
// works behind a real folder.
TYPED_TEST(FileSystemContract, StatTellsMissingFromAFileOnTheWay) {
    this->backend.writeFile(this->at("file"), "x");
    ASSERT_EQ(this->makeFolder(this->at("sub")), 0);
    EXPECT_EQ(this->statError(this->at("missing")), ENOENT);
    EXPECT_EQ(this->statError(this->at("file/inside")), ENOTDIR);
    EXPECT_EQ(this->statError(this->at("file/")), ENOTDIR);
    EXPECT_EQ(this->statError(this->at("file/../file")), ENOTDIR);  // ".." is walked, not cut
    EXPECT_EQ(this->statError(this->at("missing/../file")), ENOENT);
    EXPECT_EQ(this->statError(""), ENOENT);
    EXPECT_EQ(this->info(this->at("sub/../file")).name, "file");
}

// Whole seconds since the epoch, whatever the local zone: the two 02:30 of
// the night summer time ends stay an hour apart.
TYPED_TEST(FileSystemContract, TimeIsTheModificationTimeInUtcSeconds) {
    // Must be in place before the times are set and read, and it lasts to the end of the test. A
    // conversion through local time could not tell 1635640200 from 1635643800, as both read 02:30
    // there.
    TZone berlin("Europe/Berlin");
    struct {
        const char* name;
        std::time_t seconds;
        long nanoseconds;
    } cases[] = {
        {"dated", k2021_03_04_050607, 500'000'000},  // the fraction is dropped
        {"summer", kBerlinFoldEarly, 0},
        {"winter", kBerlinFoldEarly + 3600, 0},
        {"before1970", -3, 0},
    };
    for (const auto& c : cases) {
        this->backend.writeFile(this->at(c.name), "x");
        // Comes after the write, which would stamp the file anew. In the first row the extra half
        // second must be dropped, not rounded up to the next second.
        this->backend.setTime(this->at(c.name), c.seconds, c.nanoseconds);
        EXPECT_EQ(this->info(this->at(c.name)).time, c.seconds) << c.name;
        // The name serves as the mask. None of these names holds a wildcard or differs from
        // another by case alone, so just one entry can fit.
        auto found = this->entries(this->backend.root(), c.name);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].time, c.seconds) << c.name;
    }
}

TYPED_TEST(FileSystemContract, SizesAbove4GiBAreWhole) {
    this->backend.writeFile(this->at("big"), "");
    // The file is made empty and then grown, so no 5 GiB are written by the test itself. The extra
    // 3 bytes leave a mark in the low part of the size: cut to 32 bits it would read 1073741827.
    if (!this->backend.grow(this->at("big"), kFiveGiB + 3))
        GTEST_SKIP() << "this file system holds no 5 GiB file";
    EXPECT_EQ(this->info(this->at("big")).size, kFiveGiB + 3);
    auto found = this->entries(this->backend.root(), "big");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].size, kFiveGiB + 3);
}

TYPED_TEST(FileSystemContract, CreateFileMakesAnEmptyFileOrEmptiesOne) {
    auto& b = this->backend;
    EXPECT_EQ(this->createFile(this->at("new")), 0);
    EXPECT_EQ(b.contents(this->at("new")), "");

    b.writeFile(this->at("old"), "old bytes");
    EXPECT_EQ(this->createFile(this->at("old")), 0);
    EXPECT_EQ(b.contents(this->at("old")), "");
    EXPECT_EQ(this->info(this->at("old")).size, 0u);

    b.writeFile(this->at("locked"), "kept");
    b.setReadOnly(this->at("locked"), true);
    // The refusal has to come before the file is emptied, which is why the contents are checked
    // after the error.
    EXPECT_EQ(this->createFile(this->at("locked")), EACCES);
    EXPECT_EQ(b.contents(this->at("locked")), "kept");

    ASSERT_EQ(this->makeFolder(this->at("dir")), 0);
    EXPECT_EQ(this->createFile(this->at("dir")), EISDIR);
    EXPECT_EQ(this->createFile(this->at("missing/new")), ENOENT);
}

TYPED_TEST(FileSystemContract, AppendAddsEveryByteToAnExistingFile) {
    auto& b = this->backend;
    // The length is given because the text holds a zero byte: three letters, CR, LF, the zero and
    // 0xFF make 7. Without it the string would end before the zero, and the test would no longer
    // show that such bytes are appended like others.
    const std::string bytes("one\r\n\0\xff", 7);
    ASSERT_EQ(this->createFile(this->at("log")), 0);
    EXPECT_EQ(this->append(this->at("log"), bytes), 0);
    EXPECT_EQ(this->append(this->at("log"), ""), 0);
    EXPECT_EQ(this->append(this->at("log"), "two"), 0);
    EXPECT_EQ(b.contents(this->at("log")), bytes + "two");

    EXPECT_EQ(this->append(this->at("missing"), "x"), ENOENT);
    EXPECT_EQ(this->statError(this->at("missing")), ENOENT);  // nothing was made

    b.writeFile(this->at("locked"), "kept");
    b.setReadOnly(this->at("locked"), true);
    EXPECT_EQ(this->append(this->at("locked"), "x"), EACCES);
    EXPECT_EQ(b.contents(this->at("locked")), "kept");

    ASSERT_EQ(this->makeFolder(this->at("dir")), 0);
    EXPECT_EQ(this->append(this->at("dir"), "x"), EISDIR);
}

TYPED_TEST(FileSystemContract, AppendCutShortLeavesTheFileAsItWas) {
    auto& b = this->backend;
    b.writeFile(this->at("log"), "0123456789");
    // The first write gets 54 bytes in before the limit stops the second.
    b.limitFileSize(Op::append, 64);
    int error = this->append(this->at("log"), std::string(200, 'x'));
    // Lifted straight after the call, so the checks read and report without the limit. An append
    // that fails halfway must take back what it had written: the file is 10 bytes long again, not
    // 64.
    b.liftFileSizeLimit();
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(b.contents(this->at("log")), "0123456789");
}

TYPED_TEST(FileSystemContract, DeleteTakesFilesOnly) {
    auto& b = this->backend;
    b.writeFile(this->at("plain"), "x");
    b.writeFile(this->at("locked"), "kept");
    b.setReadOnly(this->at("locked"), true);
    ASSERT_EQ(this->makeFolder(this->at("dir")), 0);
    b.makeSystemEntry(this->at("special"));

    EXPECT_EQ(this->deleteFile(this->at("plain")), 0);
    EXPECT_EQ(this->deleteFile(this->at("special")), 0);
    EXPECT_EQ(this->deleteFile(this->at("locked")), EACCES);
    EXPECT_EQ(this->deleteFile(this->at("dir")), EISDIR);
    EXPECT_EQ(this->deleteFile(this->at("missing")), ENOENT);
    EXPECT_EQ(this->names(b.root()), (Names{".", "..", "dir", "locked"}));
    EXPECT_EQ(b.contents(this->at("locked")), "kept");
}

TYPED_TEST(FileSystemContract, MakeFolderTellsSomethingIsThere) {
    this->backend.writeFile(this->at("file"), "x");
    EXPECT_EQ(this->makeFolder(this->at("dir")), 0);
    EXPECT_TRUE(this->info(this->at("dir")).folder);
    // The error is EEXIST whether a folder or a file holds the name, so a caller who needs to know
    // which must ask stat.
    EXPECT_EQ(this->makeFolder(this->at("dir")), EEXIST);
    EXPECT_EQ(this->makeFolder(this->at("file")), EEXIST);
    EXPECT_EQ(this->makeFolder(this->at("missing/dir")), ENOENT);  // one level only
    EXPECT_EQ(this->makeFolder(this->at("file/dir")), ENOTDIR);
    EXPECT_EQ(this->makeFolder(this->at("dir/inner")), 0);
}

TYPED_TEST(FileSystemContract, RemoveFolderTakesEmptyFoldersOnly) {
    auto& b = this->backend;
    ASSERT_EQ(this->makeFolder(this->at("full")), 0);
    b.writeFile(this->at("full/file"), "x");
    ASSERT_EQ(this->makeFolder(this->at("empty")), 0);

    EXPECT_EQ(this->removeFolder(this->at("full")), ENOTEMPTY);
    EXPECT_EQ(this->removeFolder(this->at("full/file")), ENOTDIR);
    EXPECT_EQ(this->removeFolder(this->at("missing")), ENOENT);
    EXPECT_EQ(this->removeFolder(this->at("empty")), 0);
    EXPECT_EQ(this->names(b.root()), (Names{".", "..", "full"}));
    EXPECT_EQ(b.contents(this->at("full/file")), "x");
}

TYPED_TEST(FileSystemContract, CurrentFolderIsWhereRelativePathsStart) {
    auto& b = this->backend;
    ASSERT_EQ(this->makeFolder(this->at("sub")), 0);
    b.writeFile(this->at("file"), "x");

    ASSERT_EQ(this->setCurrentFolder(this->at("sub")), 0);
    EXPECT_EQ(this->fs.currentFolder(), this->at("sub"));
    EXPECT_EQ(this->createFile("made"), 0);
    EXPECT_EQ(this->statError(this->at("sub/made")), 0);
    // The file was made by a bare name and is found in three ways: by its full path, through the
    // empty folder name, and by a mask relative to the same current folder.
    EXPECT_EQ(this->names("", "m*"), (Names{"made"}));  // "" searches the current folder

    // Both changes fail, and the check after them shows that the current folder is still "sub".
    // "../file" is itself read from there, so it reaches the file in the root and fails as no
    // folder.
    EXPECT_EQ(this->setCurrentFolder("missing"), ENOENT);
    EXPECT_EQ(this->setCurrentFolder("../file"), ENOTDIR);
    EXPECT_EQ(this->fs.currentFolder(), this->at("sub"));
    EXPECT_EQ(this->setCurrentFolder(".."), 0);
    EXPECT_EQ(this->fs.currentFolder(), b.root());
}

TYPED_TEST(FileSystemContract, ARemovedCurrentFolderIsNoLongerThere) {
    ASSERT_EQ(this->makeFolder(this->at("gone")), 0);
    ASSERT_EQ(this->setCurrentFolder(this->at("gone")), 0);
    ASSERT_EQ(this->removeFolder(this->at("gone")), 0);
    // An empty string is the answer when the current folder has been removed, and relative names
    // then fail with ENOENT. A full path still leads out, as the last two checks show.
    EXPECT_EQ(this->fs.currentFolder(), "");
    EXPECT_EQ(this->createFile("orphan"), ENOENT);
    EXPECT_EQ(this->setCurrentFolder(this->backend.root()), 0);
    EXPECT_EQ(this->fs.currentFolder(), this->backend.root());
}

TYPED_TEST(FileSystemContract, CopyKeepsBytesTimeAndPermission) {
    auto& b = this->backend;
    // Past 128 KiB, with every byte value, so that a copy in chunks shows.
    std::string bytes;
    // 7 and 256 have no common factor, so any 256 bytes in a row hold each value once. The total,
    // 204800 bytes, is above the 131072 of 128 KiB.
    for (int i = 0; i < 200 * 1024; ++i) bytes.push_back(char(i * 7 % 256));
    b.writeFile(this->at("source"), bytes);
    b.setTime(this->at("source"), k2021_03_04_050607, 0);
    b.writeFile(this->at("locked"), "read-only source");
    b.setReadOnly(this->at("locked"), true);

    ASSERT_EQ(this->copyFile(this->at("source"), this->at("copy")), 0);
    EXPECT_EQ(b.contents(this->at("copy")), bytes);
    TFileInfo copy = this->info(this->at("copy"));
    EXPECT_EQ(copy.time, k2021_03_04_050607);
    EXPECT_EQ(copy.size, bytes.size());
    EXPECT_FALSE(copy.readOnly);

    ASSERT_EQ(this->copyFile(this->at("locked"), this->at("copy of locked")), 0);
    EXPECT_TRUE(this->info(this->at("copy of locked")).readOnly);
    EXPECT_EQ(b.contents(this->at("source")), bytes);
}

// The progress of a copy says how far into the file it has come, on to the
// whole size, a sparse file's holes included.
TYPED_TEST(FileSystemContract, CopyTellsHowFarItHasCome) {
    auto& b = this->backend;
    b.writeFile(this->at("dense"), std::string(200 * 1024, 'd'));
    b.writeFile(this->at("sparse"), std::string(4096, 's'));
    // Leaves 4096 written bytes at the start of a 40 MiB file. A copy that counted the bytes it
    // wrote, not its position in the file, would end far below the size expected later.
    ASSERT_TRUE(b.grow(this->at("sparse"), std::uint64_t(40) << 20));
    for (const char* name : {"dense", "sparse"}) {
        SCOPED_TRACE(name);
        std::vector<std::uint64_t> seen;
        const platform::TCopyProgress progress = [&](std::uint64_t copied) {
            seen.push_back(copied);
        };
        int error = 0;
        ASSERT_TRUE(this->fs.copyFile(this->at(name), this->at("copy"), progress, error))
            << std::strerror(error);
        ASSERT_FALSE(seen.empty());
        // Equal values may follow each other, but none may go back, and the last must be the
        // source's full size. The second round finds the first one's "copy" in place, so the
        // sparse file is copied over an existing target.
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_EQ(seen.back(), this->info(this->at(name)).size);
    }
}

TYPED_TEST(FileSystemContract, CopyReplacesTheTarget) {
    auto& b = this->backend;
    b.writeFile(this->at("source"), "new");
    b.writeFile(this->at("target"), "older and longer");
    ASSERT_EQ(this->copyFile(this->at("source"), this->at("target")), 0);
    // The new bytes are fewer than the old ones, so a target written over in place without being
    // cut would keep the tail of "older and longer".
    EXPECT_EQ(b.contents(this->at("target")), "new");
    EXPECT_EQ(this->names(b.root()), (Names{".", "..", "source", "target"}));
}

TYPED_TEST(FileSystemContract, FailedCopyLeavesTheOldTargetAndNoTemporaryFile) {
    auto& b = this->backend;
    b.writeFile(this->at("source"), std::string(256 * 1024, 's'));
    // Past the size whose new target is made under its own name.
    b.writeFile(this->at("large"), std::string(2 * platform::TPosixFileSystem::kSmallNewFile, 'l'));
    b.writeFile(this->at("target"), "old");
    b.writeFile(this->at("locked"), "locked");
    b.setReadOnly(this->at("locked"), true);
    ASSERT_EQ(this->makeFolder(this->at("dir")), 0);
    b.makeSystemEntry(this->at("special"));
    // Each row must leave the folder just as it was, so this one listing serves for all of them.
    // It catches a temporary file left behind as well as a half-made "new".
    const Names before = this->names(b.root());

    struct {
        const char* what;
        std::string from, to;
        int error;
        bool cutShort;
    } cases[] = {
        {"source missing", this->at("missing"), this->at("target"), ENOENT, false},
        {"source a folder", this->at("dir"), this->at("target"), EISDIR, false},
        {"source a system entry", this->at("special"), this->at("target"), EINVAL, false},
        {"target a folder", this->at("source"), this->at("dir"), EISDIR, false},
        {"target read-only", this->at("source"), this->at("locked"), EACCES, false},
        {"target folder missing", this->at("source"), this->at("missing/target"), ENOENT, false},
        {"cut short", this->at("source"), this->at("target"), EFBIG, true},
        {"cut short, new target", this->at("source"), this->at("new"), EFBIG, true},
        {"cut short, large new target", this->at("large"), this->at("new"), EFBIG, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 4096 bytes is below the size of both sources that are cut short, so the copy fails after
        // it has begun. The limit is lifted before the checks, in the rows that set none as well.
        if (c.cutShort) b.limitFileSize(Op::copyFile, 4096);
        int error = this->copyFile(c.from, c.to);
        b.liftFileSizeLimit();
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(this->names(b.root()), before);
        EXPECT_EQ(this->names(this->at("dir")), (Names{".", ".."}));
        EXPECT_EQ(b.contents(this->at("target")), "old");
        EXPECT_EQ(b.contents(this->at("locked")), "locked");
    }
}

TYPED_TEST(FileSystemContract, ASourceChangedWhileItIsCopiedIsCopiedAgainOrNotAtAll) {
    auto& b = this->backend;
    const std::string source = this->at("source"), target = this->at("target");
    // Each change but growing keeps what a look at the size and the
    // time would see: the same size, the same two-second step. Change n
    // writes bytes of its own, so that no two look alike.
    auto sameSize = [&](int n) { b.writeFile(source, "new byte" + std::to_string(n % 10)); };
    // A change is made from the progress callback, that is, while an attempt is under way. With
    // one change the first attempt is spoiled and a later one finds the source at rest; with
    // kCopyAttempts changes none of them does, and the copy gives up with EAGAIN.
    struct {
        const char* what;
        int changes;  // how many attempts see the source change under them
        std::function<void(int)> change;
        bool targetThere = true;
    } cases[] = {
        {"same size, new bytes", 1, sameSize},
        {"grown", 2,
         [&](int n) { b.writeFile(source, "new bytes and more" + std::string(n, '+')); }},
        {"new bytes, time put back", 1,
         [&](int n) {
             // The write must come first, as it stamps a new time which the next line then sets
             // back. Size and modification time are now those from before the change, so comparing
             // these two alone would miss it.
             sameSize(n);
             b.setTime(source, k2021_03_04_050607, 0);
         }},
        {"changes every time", platform::kCopyAttempts, sameSize},
        {"same size, new bytes, new target", 1, sameSize, false},
        {"changes every time, new target", platform::kCopyAttempts, sameSize, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        b.writeFile(source, "new bytes");
        b.setTime(source, k2021_03_04_050607, 0);
        // Rows without a target delete what an earlier row left; the result is not looked at,
        // because the target may be missing already.
        if (c.targetThere)
            b.writeFile(target, "old");
        else
            this->deleteFile(target);
        // Has to stand after the last set-up write to the source and before the copy, so that the
        // change made from the callback can be told from the set-up.
        b.waitUntilAChangeWouldShow(source);
        int changed = 0;
        const platform::TCopyProgress progress = [&](std::uint64_t) {
            // The counter goes up before the call, so changes are numbered from 1, and the
            // condition stops them once the row's number is reached. Later attempts then see a
            // source that stays the same.
            if (changed < c.changes) c.change(++changed);
        };
        int error = 0;
        const bool copied = this->fs.copyFile(source, target, progress, error);
        EXPECT_EQ(changed, c.changes);
        if (c.changes >= platform::kCopyAttempts) {
            EXPECT_FALSE(copied);
            EXPECT_EQ(error, EAGAIN);
            EXPECT_EQ(b.contents(target),
                      c.targetThere ? std::optional<std::string>("old") : std::nullopt);
        } else {
            EXPECT_TRUE(copied) << std::strerror(error);
            // The target is compared with the source as it is now, not with the first bytes. A
            // copy that kept the first version, or mixed bytes of two, would fail here.
            EXPECT_EQ(b.contents(target), b.contents(source));
            EXPECT_EQ(this->info(target).time, this->info(source).time);
        }
        // A failed copy to a new name must leave nothing there, while an old target stays in
        // either case. The full listing also rules out a temporary file.
        const bool targetStays = c.targetThere || copied;
        EXPECT_EQ(this->names(b.root()), targetStays ? (Names{".", "..", "source", "target"})
                                                     : (Names{".", "..", "source"}));
    }
}

TYPED_TEST(FileSystemContract, AbandonedTemporaryCopiesAreRemovedAndNothingElse) {
    auto& b = this->backend;
    for (const char* name : {".pimbrel-AbC123", ".pimbrel-000000"})
        b.writeFile(this->at(name), "x");
    // Near misses of the pattern, and entries that are no file.
    const Names kept = {
        ".pimbrel-AbC12",      ".pimbrel-AbC1234", ".pimbrel-AbC-12", ".pimbrel-AbC12_",
        ".pimbrel-AbC123.txt", "pimbrel-AbC123",   ".PIMBREL-AbC123", "keep.txt"};
    for (const std::string& name : kept) b.writeFile(this->at(name), "x");
    ASSERT_EQ(this->makeFolder(this->at(".pimbrel-Dir123")), 0);
    b.makeSystemEntry(this->at(".pimbrel-Fif123"));
    // What is removed is a regular file whose name is the fixed prefix, in this letter case, and
    // then exactly six ASCII letters or digits. Five or seven of them, a "-" or "_" among them or
    // an ending keep a file, and a folder or a fifo stays even where its name fits.
    this->fs.removeAbandonedCopies(b.root());
    Names want = {".",
                  "..",
                  ".pimbrel-AbC-12",
                  ".pimbrel-AbC12",
                  ".pimbrel-AbC123.txt",
                  ".pimbrel-AbC1234",
                  ".pimbrel-AbC12_",
                  ".pimbrel-Dir123",
                  ".pimbrel-Fif123",
                  ".PIMBREL-AbC123",
                  "keep.txt",
                  "pimbrel-AbC123"};
    Names got = this->names(b.root());
    // Both lists are sorted in plain byte order, so the test depends on which names remain and not
    // on the search order.
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    for (const std::string& name : kept) EXPECT_EQ(b.contents(this->at(name)), "x") << name;
}

// --- The machine's file system alone ------------------------------------

class PosixFileSystem : public FileSystemContract<PosixBackend> {
protected:
    // Whether the file system of `folder` makes files without a name.
    static bool hasNamelessFiles(const std::string& folder) {
        // O_TMPFILE takes a folder and opens a new file in it that has no name, so nothing is left
        // once the descriptor is closed. It needs write access in its flags. A failure for
        // whatever reason counts as "no".
        const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        ::close(fd);
        return true;
    }
    std::string rootPath() const { return backend.root(); }
    // For what TFileInfo does not carry: nanoseconds and permission bits. It follows links, and
    // after a failure, which is recorded, it returns a zeroed structure.
    static struct stat rawStat(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path << ": " << std::strerror(errno);
        return st;
    }
};

TEST_F(PosixFileSystem, LinksCountAsWhatTheyLeadTo) {
    backend.writeFile(at("file"), "12345");
    ASSERT_EQ(makeFolder(at("dir")), 0);
    ASSERT_EQ(::symlink("file", at("to file").c_str()), 0);
    ASSERT_EQ(::symlink("dir", at("to dir").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", at("dangling").c_str()), 0);
    // A link to itself, which cannot be followed to an end. Like the link to a missing name it
    // must still be described, as a system entry of size 0, and not reported as an error, or a
    // listing would lose it.
    ASSERT_EQ(::symlink("loop", at("loop").c_str()), 0);

    TFileInfo toFile = info(at("to file"));
    EXPECT_FALSE(toFile.system);
    EXPECT_FALSE(toFile.folder);
    EXPECT_EQ(toFile.size, 5u);
    EXPECT_TRUE(info(at("to dir")).folder);
    for (const char* name : {"dangling", "loop"}) {
        TFileInfo link = info(at(name));
        EXPECT_TRUE(link.system) << name;
        EXPECT_EQ(link.size, 0u) << name;
    }
    EXPECT_EQ(names(rootPath()),
              (Names{".", "..", "dangling", "dir", "file", "loop", "to dir", "to file"}));

    // The copy reads through the link; deleting takes the link alone.
    ASSERT_EQ(copyFile(at("to file"), at("copy")), 0);
    EXPECT_EQ(backend.contents(at("copy")), "12345");
    EXPECT_EQ(deleteFile(at("to file")), 0);
    EXPECT_EQ(backend.contents(at("file")), "12345");
    // The link counts as the folder it leads to, so it is refused as a folder would be, while
    // links to a file or to nothing can be deleted.
    EXPECT_EQ(deleteFile(at("to dir")), EISDIR);
    EXPECT_EQ(deleteFile(at("dangling")), 0);
}

// For a new target made under its name, one made without a name, and an
// old one replaced.
TEST_F(PosixFileSystem, CopyKeepsTheTimeToTheNanosecondAndThePermissionBits) {
    struct {
        const char* what;
        std::size_t size;
        bool targetThere;
    } cases[] = {
        {"small new target", 1, false},
        {"large new target", platform::TPosixFileSystem::kSmallNewFile + 1, false},
        {"target there", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the copy of the row before, so that "new target" is true; when nothing is there
        // the call just returns false.
        std::filesystem::remove(at("copy"));
        if (c.targetThere) backend.writeFile(at("copy"), "old");
        backend.writeFile(at("source"), std::string(c.size, 'x'));
        // The order matters: writing to a file may clear its set-user-ID bit and does change its
        // time, so the mode and the time are set after the bytes.
        ASSERT_EQ(::chmod(at("source").c_str(), 04751), 0);
        backend.setTime(at("source"), k2021_03_04_050607, 123'456'789);
        ASSERT_EQ(copyFile(at("source"), at("copy")), 0);
        struct stat copy = rawStat(at("copy"));
        EXPECT_EQ(copy.st_size, off_t(c.size));
        EXPECT_EQ(copy.st_mtim.tv_sec, k2021_03_04_050607);
        EXPECT_EQ(copy.st_mtim.tv_nsec, 123'456'789);
        // The mask 07777 takes in the special bits; with 0777 a set-user-ID bit that was carried
        // over would go unseen.
        EXPECT_EQ(copy.st_mode & 07777, 0751u);  // set-user-ID is not carried over
    }
}

TEST_F(PosixFileSystem, CopyFallsBackToReadingWhereTheKernelCannotCopy) {
    // /proc is another file system, and its files claim size 0: depending on
    // the kernel, copy_file_range refuses (EXDEV) or copies nothing, and only
    // read() gives the bytes.
    const std::string want = backend.contents("/proc/version").value_or("");
    // Without this check an unreadable file would give an empty expectation, and an empty copy
    // would pass.
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(copyFile("/proc/version", at("version")), 0);
    EXPECT_EQ(backend.contents(at("version")), want);
}

// Between two file systems of different kinds copy_file_range refuses
// (EXDEV), whichever way the new target is written.
TEST_F(PosixFileSystem, CopyFromAnotherKindOfFileSystemFallsBackToReading) {
    QTemporaryDir shm(QDir("/dev/shm").filePath("pimbrel-XXXXXX"));
    if (!shm.isValid()) GTEST_SKIP() << "no /dev/shm to copy from";
    const std::string other = shm.path().toStdString();
    struct statfs here {
    }, there{};
    ASSERT_EQ(::statfs(rootPath().c_str(), &here), 0);
    ASSERT_EQ(::statfs(other.c_str(), &there), 0);
    if (here.f_type == there.f_type) GTEST_SKIP() << "/dev/shm is of the test folder's kind";
    std::string bytes;
    // 251 is a prime just below 256, so the pattern does not line up with blocks of a power of
    // two, and a block copied to the wrong place changes the bytes.
    for (int i = 0; i < 300 * 1024; ++i) bytes.push_back(char(i * 13 % 251));
    backend.writeFile(other + "/source", bytes);
    backend.setTime(other + "/source", k2021_03_04_050607, 5);
    platform::TPosixFileSystem named(platform::TPosixFileSystem::TNewTargets::named);
    // The rows depend on their order: the last copies back the file that the first one made. The 5
    // nanoseconds set on the source must therefore survive both journeys.
    struct {
        const char* what;
        platform::TFileSystem& files;
        std::string from, to;
    } cases[] = {
        {"into this folder", fs, other + "/source", at("copy")},
        {"into this folder, named way", named, other + "/source", at("named copy")},
        {"from this folder", fs, at("copy"), other + "/back"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int error = 0;
        ASSERT_TRUE(c.files.copyFile(c.from, c.to, error)) << std::strerror(error);
        EXPECT_EQ(backend.contents(c.to), bytes);
        EXPECT_EQ(rawStat(c.to).st_mtim.tv_nsec, 5);
    }
}

// While a copy is under way, the target's name holds the old file, nothing
// at all, or a part that is not yet equal to the source for the quick
// check (its size short or its time not the source's) and readable by its
// owner alone: a small new target is made under its name, a larger one
// without a name where the file system has such files, and in a temporary
// file that takes its name otherwise and over an old target.
TEST_F(PosixFileSystem, WhileACopyIsUnderWayTheTargetsNameHoldsTheOldFileOrNothing) {
    // Decides what the large new target is expected to show: no temporary name where the file
    // system can hold a file without one, otherwise one temporary file.
    const bool nameless = hasNamelessFiles(rootPath());
    platform::TPosixFileSystem named(platform::TPosixFileSystem::TNewTargets::named);
    const std::size_t small = 256 * 1024, large = 2 * platform::TPosixFileSystem::kSmallNewFile;
    enum class TSeen { oldFile, nothing, part };
    struct {
        const char* what;
        platform::TFileSystem& files;
        std::size_t size;
        bool targetThere;
        TSeen seen;
        std::size_t temporaries;  // seen while it copies
    } cases[] = {
        {"small new target", fs, small, false, TSeen::part, 0},
        {"large new target", fs, large, false, TSeen::nothing, nameless ? 0u : 1u},
        {"new target, named way", named, small, false, TSeen::nothing, 1},
        {"target there", fs, small, true, TSeen::oldFile, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        deleteFile(at("copy"));
        if (c.targetThere) backend.writeFile(at("copy"), "old");
        const std::string bytes(c.size, 's');
        backend.writeFile(at("source"), bytes);
        backend.setTime(at("source"), k2021_03_04_050607, 0);
        // A text that no row expects, so that a progress callback that is never called fails the
        // test instead of passing for "nothing there".
        std::optional<std::string> seen = "not looked at";
        std::optional<struct stat> part;
        Names temporaries;
        const platform::TCopyProgress progress = [&](std::uint64_t) {
            // Each call overwrites what the one before it saw, so the checks below judge the last
            // look taken before the copy was finished.
            seen = backend.contents(at("copy"));
            struct stat st {};
            if (seen && ::stat(at("copy").c_str(), &st) == 0) part = st;
            temporaries = names(rootPath(), ".pimbrel-*");
        };
        int error = 0;
        ASSERT_TRUE(c.files.copyFile(at("source"), at("copy"), progress, error))
            << std::strerror(error);
        switch (c.seen) {
            case TSeen::oldFile:
                EXPECT_EQ(seen, "old");
                break;
            case TSeen::nothing:
                EXPECT_EQ(seen, std::nullopt);
                break;
            case TSeen::part:
                ASSERT_TRUE(part.has_value()) << "no file by the target's name while it copies";
                // Either difference is enough: a part may already have the full size as long as
                // its time is in another two-second step. Only both together would let a later
                // comparison take it for the finished copy.
                EXPECT_FALSE(std::uint64_t(part->st_size) == c.size &&
                             platform::sameTimeStep(part->st_mtim.tv_sec, k2021_03_04_050607))
                    << "a part passes for equal";
                EXPECT_EQ(part->st_mode & 0777, 0600u);
                break;
        }
        EXPECT_EQ(temporaries.size(), c.temporaries);
        EXPECT_EQ(backend.contents(at("copy")), bytes);
        EXPECT_EQ(names(rootPath()), (Names{".", "..", "copy", "source"}));
    }
    // Reported at the end, after all rows have run, since only the way without a name could not be
    // tried here.
    if (!nameless) GTEST_SKIP() << "the test folder's file system has no files without a name";
}

TEST_F(PosixFileSystem, ASystemEntryIsNeverOpenedForWritingBlindly) {
    // Without a reader a fifo's open would wait for ever.
    backend.makeSystemEntry(at("fifo"));
    // ENXIO is what the system gives when a fifo without a reader is opened for writing without
    // waiting. As a source the fifo is refused with EINVAL, since it is no regular file.
    EXPECT_EQ(createFile(at("fifo")), ENXIO);
    EXPECT_EQ(append(at("fifo"), "x"), ENXIO);
    EXPECT_EQ(copyFile(at("fifo"), at("copy")), EINVAL);
}

TEST_F(PosixFileSystem, CurrentFolderHasNoLengthLimit) {
    // Each step is short, the whole is well past PATH_MAX (4096).
    const std::string name(200, 'd');
    // 30 levels of 201 bytes each, separator included, add 6030 bytes to the root's path, while a
    // single name of 200 stays within the usual limit of 255.
    constexpr int kDepth = 30;
    ASSERT_EQ(setCurrentFolder(rootPath()), 0);
    std::string want = rootPath();
    for (int i = 0; i < kDepth; ++i) {
        ASSERT_EQ(makeFolder(name), 0) << i;
        ASSERT_EQ(setCurrentFolder(name), 0) << i;
        want += "/" + name;
    }
    EXPECT_EQ(fs.currentFolder(), want);
    // Removed step by step: the temporary folder's own clean-up goes by whole
    // paths, which are too long here.
    for (int i = 0; i < kDepth; ++i) {
        // Goes up first and then removes the folder just left, by its short name. Working from the
        // inside out also keeps each folder empty by the time it is removed.
        ASSERT_EQ(setCurrentFolder(".."), 0);
        ASSERT_EQ(removeFolder(name), 0);
    }
}

// A target that another program makes while the copy is under way, or just
// before a small one is made under its name, is taken as one that was there
// from the start: replaced by the whole copy, or refused and left as it is.
TEST_F(PosixFileSystem, ATargetThatAppearsDuringTheCopyIsTakenAsAnOldOne) {
    // A separate object, because the hook used below belongs to TPosixFileSystem and the fixture's
    // fs is a reference to the general interface.
    platform::TPosixFileSystem files;
    struct {
        const char* what;
        std::string bytes;
        bool beforeMaking;  // else while the copy is under way
    } moments[] = {
        {"while a large one is copied",
         std::string(2 * platform::TPosixFileSystem::kSmallNewFile, 'l'), false},
        {"as a small one is made", "the source's bytes", true},
    };
    struct {
        const char* what;
        std::function<void()> make;
        int error;
    } cases[] = {
        {"a file", [&] { backend.writeFile(at("copy"), "theirs"); }, 0},
        {"a read-only file",
         [&] {
             backend.writeFile(at("copy"), "theirs");
             backend.setReadOnly(at("copy"), true);
         },
         EACCES},
        {"a folder", [&] { ASSERT_EQ(::mkdir(at("copy").c_str(), 0755), 0); }, EISDIR},
    };
    for (const auto& m : moments) {
        backend.writeFile(at("source"), m.bytes);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(m.what) + ": " + c.what);
            bool made = false;
            auto make = [&] {
                // Progress is called repeatedly and a copy may be tried again, so exchange lets
                // the other program's entry be made on the first call alone.
                if (!std::exchange(made, true)) c.make();
            };
            // Set anew in each round, with nullptr clearing the hook of the round before: that one
            // refers to variables of its own round, which no longer exist.
            files.beforeMakingSmallTarget(m.beforeMaking ? std::function<void()>(make) : nullptr);
            const platform::TCopyProgress progress = [&](std::uint64_t) {
                if (!m.beforeMaking) make();
            };
            int error = 0;
            const bool copied = files.copyFile(at("source"), at("copy"), progress, error);
            EXPECT_EQ(result(copied, error), c.error);
            // Without this a round in which nothing appeared would pass in the "a file" case as an
            // ordinary copy to a new name.
            EXPECT_TRUE(made);
            if (c.error == EISDIR)
                EXPECT_EQ(names(at("copy")), (Names{".", ".."}));
            else
                EXPECT_EQ(backend.contents(at("copy")), c.error == 0 ? m.bytes : "theirs");
            EXPECT_EQ(names(rootPath()), (Names{".", "..", "copy", "source"}));
            ::chmod(at("copy").c_str(), 0755);
            // Takes a file or an empty folder alike, so one line clears up after all three cases.
            std::filesystem::remove(at("copy"));
        }
    }
}

// Another copy's clean-up leaves alone a temporary file that a copy under
// way holds (here, in this process, or in another), one of another user,
// and a link: only abandoned files of our own are taken.
TEST_F(PosixFileSystem, ATemporaryCopyThatIsHeldOrNotOursStays) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    backend.writeFile(at("source"), "bytes");
    backend.writeFile(at(".pimbrel-Held12"), "held");
    // flock belongs to the open file, not to the process. A clean-up that opens the same name
    // again is therefore kept out by this lock, even though it runs in this very process.
    const int held = ::open(at(".pimbrel-Held12").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    backend.writeFile(at(".pimbrel-Other1"), "theirs");
    ASSERT_EQ(::chown(at(".pimbrel-Other1").c_str(), 65534, 65534), 0);
    backend.writeFile(at("linked"), "linked");
    ASSERT_EQ(::symlink("linked", at(".pimbrel-Link12").c_str()), 0);
    // Over an old target, so that the copy's own file has a name.
    backend.writeFile(at("copy"), "old");
    Names during;
    const platform::TCopyProgress progress = [&](std::uint64_t) {
        // Runs the clean-up in the middle of a copy by the same object, which is when it could
        // take away the temporary file being written.
        fs.removeAbandonedCopies(rootPath());
        during = names(rootPath(), ".pimbrel-*");
    };
    int error = 0;
    EXPECT_TRUE(fs.copyFile(at("source"), at("copy"), progress, error)) << std::strerror(error);
    ::close(held);
    // Three planted entries and the copy's own file. The last is gone from the listing after the
    // copy, as it has taken the target's name by then.
    EXPECT_EQ(during.size(), 4u) << "the copy's own temporary file is there while it copies";
    EXPECT_EQ(backend.contents(at("copy")), "bytes");
    EXPECT_EQ(names(rootPath(), ".pimbrel-*"),
              (Names{".pimbrel-Held12", ".pimbrel-Link12", ".pimbrel-Other1"}));
    EXPECT_EQ(backend.contents(at("linked")), "linked");
}

TEST_F(PosixFileSystem, NoDescriptorIsLeftOpen) {
    auto openDescriptors = [] {
        // Reading the folder opens a descriptor of its own that is counted as well. It is in both
        // counts, so the comparison still holds.
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator{});
    };
    backend.writeFile(at("source"), std::string(64 * 1024, 's'));
    backend.writeFile(at("locked"), "");
    backend.setReadOnly(at("locked"), true);
    const auto before = openDescriptors();
    // The results are ignored on purpose, as other tests check them. What matters is that success,
    // refusal at the start and failure halfway are each passed through; a path that lost one
    // descriptor would add three by the end.
    for (int i = 0; i < 3; ++i) {
        std::vector<TFileInfo> found;
        int error = 0;
        fs.search(rootPath(), "*", found, error);
        fs.search(at("missing"), "*", found, error);
        createFile(at("made"));
        append(at("made"), "line\r\n");
        append(at("locked"), "x");
        copyFile(at("source"), at("copy"));
        copyFile(at("missing"), at("copy"));
        copyFile(at("source"), at("locked"));
        backend.limitFileSize(Op::copyFile, 1024);
        copyFile(at("source"), at("cut"));
        backend.liftFileSizeLimit();
        backend.limitFileSize(Op::append, 1024);
        append(at("made"), std::string(4096, 'x'));
        backend.liftFileSizeLimit();
    }
    EXPECT_EQ(openDescriptors(), before);
}

// --- The fake alone: what later tests lean on -----------------------------

TEST(FakeFileSystem, RecordsWhatWasMadeAndRemoved) {
    FakeFileSystem fake;
    int error = 0;
    ASSERT_TRUE(fake.makeFolder("/a", error));
    ASSERT_TRUE(fake.setCurrentFolder("/a", error));
    // The fake records full paths, whatever the call was given: "f" becomes "/a/f", and "../g",
    // read from "/a", becomes "/g". Both lists keep the order of the calls, and a copy counts as
    // making its target.
    ASSERT_TRUE(fake.createFile("f", error));
    ASSERT_TRUE(fake.copyFile("f", "../g", error));
    ASSERT_TRUE(fake.deleteFile("/a/f", error));
    ASSERT_TRUE(fake.deleteFile("/g", error));
    ASSERT_TRUE(fake.removeFolder("/a", error));
    EXPECT_EQ(fake.made(), (Names{"/a", "/a/f", "/g"}));
    EXPECT_EQ(fake.removed(), (Names{"/a/f", "/g", "/a"}));
}

TEST(FakeFileSystem, AnInjectedFailureChangesNothingAndHappensOnce) {
    FakeFileSystem fake;
    ASSERT_TRUE(fake.addFile("/w/source", "new"));
    ASSERT_TRUE(fake.addFile("/w/target", "old"));
    fake.failNext(Op::copyFile, ENOSPC);
    int error = 0;
    EXPECT_FALSE(fake.copyFile("/w/source", "/w/target", error));
    EXPECT_EQ(error, ENOSPC);
    EXPECT_EQ(fake.contents("/w/target"), "old");
    // Neither the files put in place with addFile nor the copy that failed count as made.
    EXPECT_TRUE(fake.made().empty());
    // Only copies were armed, and only once.
    EXPECT_TRUE(fake.append("/w/target", "+", error));
    EXPECT_TRUE(fake.copyFile("/w/source", "/w/target", error));
    EXPECT_EQ(fake.contents("/w/target"), "new");
}

TEST(FakeFileSystem, AFailingPathFailsEveryCallUntilCleared) {
    FakeFileSystem fake;
    ASSERT_TRUE(fake.addFile("/w/disk", "x"));
    ASSERT_TRUE(fake.addFile("/w/other", "y"));
    fake.failAt("/w/disk", EIO);
    int error = 0;
    TFileInfo info;
    EXPECT_FALSE(fake.stat("/w/disk", info, error));
    EXPECT_EQ(error, EIO);
    // Reset before each call that should fail, so that the EIO found afterwards is that call's
    // own.
    error = 0;
    ASSERT_TRUE(fake.setCurrentFolder("/w", error));
    EXPECT_FALSE(fake.append("disk", "z", error));  // the same file by another path
    EXPECT_EQ(error, EIO);
    error = 0;
    EXPECT_FALSE(fake.copyFile("/w/other", "/w/disk", error));  // either end of a copy
    EXPECT_EQ(error, EIO);
    EXPECT_TRUE(fake.stat("/w/other", info, error));
    fake.clearFailures();
    EXPECT_TRUE(fake.append("/w/disk", "z", error));
    // One "z" only: the append that failed earlier had left the file as it was.
    EXPECT_EQ(fake.contents("/w/disk"), "xz");
}

TEST(FakeFileSystem, StampsChangesWithItsOwnClock) {
    FakeFileSystem fake;
    const std::int64_t later = 1907050150;  // 2030-06-07 08:09:10 UTC
    // The folder "/w" is not made by the test; addFile provides it, and its time is looked at
    // further down.
    ASSERT_TRUE(fake.addFile("/w/file", "x"));
    fake.setNow(later);
    int error = 0;
    TFileInfo info;
    ASSERT_TRUE(fake.stat("/w/file", info, error));
    EXPECT_NE(info.time, later);  // not touched since the clock moved
    ASSERT_TRUE(fake.append("/w/file", "y", error));
    ASSERT_TRUE(fake.stat("/w/file", info, error));
    EXPECT_EQ(info.time, later);
    ASSERT_TRUE(fake.stat("/w", info, error));
    EXPECT_NE(info.time, later);  // a change inside a file leaves its folder alone
    // A new name changes the folder's own list of entries, so "/w" gets the clock's time now,
    // which the append to a file inside it did not give it.
    ASSERT_TRUE(fake.createFile("/w/new", error));
    ASSERT_TRUE(fake.stat("/w", info, error));
    EXPECT_EQ(info.time, later);
}

}  // namespace
