// Finding in the log's store: the matcher's byte rules, the walk to the next
// and previous match in slices, the count in slices as lines come, and the
// saved log.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "colorlog/LogSave.h"
#include "colorlog/LogSearch.h"
#include "colorlog/TextStore.h"

namespace {

// Holds searching and counting against a reference: naiveMatches reads the same lines that filled
// a TTextStore, and TFindWalk, countMatches and TMatchCounter must agree with it. A match is a
// line number and a byte offset in that line. A budget bounds the work of one step or countSome,
// so callers repeat the call until it is done, and the result must not depend on the budget. The
// save tests write into a scratch folder and compare both the file's bytes and the folder's
// entries, to catch leftovers.
TTextStore storeOf(const std::vector<std::string>& lines) {
    TTextStore store;
    for (const std::string& line : lines) store.appendLine(line);
    return store;
}

// The matches a plain reading finds: each line on its own, leftmost first,
// not overlapping.
std::vector<TLogMatch> naiveMatches(const std::vector<std::string>& lines, std::string pattern,
                                    bool matchCase) {
    // Folding replaces bytes one for one, so an offset found in the folded line is also valid in
    // the original.
    auto fold = [&](std::string s) {
        if (!matchCase)
            for (char& c : s)
                if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        return s;
    };
    pattern = fold(pattern);
    std::vector<TLogMatch> out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = fold(lines[i]);
        // The search resumes behind the whole match, so "aa" in "aaaa" is found at 0 and 2, not at
        // 1. The pattern must not be empty, or the position would never advance.
        for (std::size_t at = line.find(pattern); at != std::string::npos;
             at = line.find(pattern, at + pattern.size()))
            out.push_back({i, at});
    }
    return out;
}

// Lines of many blocks: some hold the word, some twice, some in other case,
// some long enough to have a block of their own.
std::vector<std::string> manyLines(std::size_t n) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < n; ++i) {
        std::string line = "line " + std::to_string(i) + " of the log";
        if (i % 37 == 3) line += " needle";
        if (i % 101 == 7) line = "NeEdLe " + line + " needleneedle";
        if (i % 997 == 500) line += std::string(9000, 'x') + "needle";
        lines.push_back(line);
    }
    return lines;
}

// Gathers the matches in one direction by starting a new walk from each match found. A walk wraps
// round the store, so the end has to be recognised here.
std::vector<TLogMatch> walkAll(const TTextStore& store, const TLogMatcher& matcher, bool forward,
                               std::uint64_t budget) {
    std::vector<TLogMatch> out;
    TLogMatch from{0, 0};
    // One past the last line, so that the matches on the last line also lie before the start.
    if (!forward) from = {store.lineCount(), 0};
    while (true) {
        TFindWalk walk(from, forward);
        TFindWalk::TStep step;
        // The walk keeps its place between steps. Even a budget of 0 must make some progress, or
        // this loop would not end.
        while ((step = walk.step(store, matcher, budget)) == TFindWalk::TStep::More) {
        }
        if (step == TFindWalk::TStep::NotFound) break;
        const TLogMatch m = walk.match();
        // Equality counts as wrapped too: with a single match in the store, the second walk comes
        // back to that same match.
        if (!out.empty() && (forward ? m <= out.back() : m >= out.back())) break;  // wrapped
        out.push_back(m);
        // A forward walk may match at its very start, so it begins behind the last match; a
        // backward walk looks only before its start, so the match itself will do.
        from = forward ? TLogMatch{m.line, m.offset + matcher.size()} : m;
    }
    return out;
}

}  // namespace

// The pairs [ and {, @ and `, and \x84 and \xA4 differ by 0x20, just as upper and lower case
// letters do. A fold that merely cleared that bit would find "[" in "{[" at 0 instead of 1.
TEST(LogMatcher, MatchesBytesFoldingOnlyAToZWithoutMatchCase) {
    const struct {
        const char* pattern;
        bool matchCase;
        const char* text;
        std::size_t expected;
    } cases[] = {
        {"error", false, "an ERROR here", 3},
        {"error", true, "an ERROR here", std::string_view::npos},
        {"ERROR", true, "an ERROR here", 3},
        {"Error", false, "an eRrOr here", 3},
        // Only a to z fold: the bytes of other letters and of [ and { do not.
        {"\xC3\xA4", false, "\xC3\x84", std::string_view::npos},
        {"[", false, "{[", 1},
        {"@", false, "`@", 1},
        {"x1", false, "aX1", 1},
        {"", false, "anything", std::string_view::npos},
        {"long pattern", false, "short", std::string_view::npos},
        {"a\xFF", false, "A\xFF\0z", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        const TLogMatcher matcher(c.pattern, c.matchCase);
        // An empty pattern finds nothing here, unlike std::string_view::find, which would report
        // offset 0.
        EXPECT_EQ(matcher.find(c.text, 0), c.expected);
    }
}

TEST(LogSearch, CountsAndWalksAsAPlainReadingOfEachLine) {
    const std::vector<std::string> lines = manyLines(20000);
    const TTextStore store = storeOf(lines);
    // Enough blocks that the walks and the count have to cross many block boundaries.
    ASSERT_GT(store.blockCount(), 50u);
    for (const bool matchCase : {true, false}) {
        SCOPED_TRACE(matchCase ? "match case" : "any case");
        const TLogMatcher matcher("needle", matchCase);
        const std::vector<TLogMatch> expected = naiveMatches(lines, "needle", matchCase);
        std::uint64_t withMatch = 0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (i == 0 || expected[i].line != expected[i - 1].line) ++withMatch;
        const TMatchCount count = countMatches(store, matcher, 0, store.lineCount());
        EXPECT_EQ(count.matches, expected.size());
        EXPECT_EQ(count.lines, withMatch);
        // Slices of every size find the same matches, either way.
        for (const std::uint64_t budget :
             {std::uint64_t(0), std::uint64_t(5000), std::uint64_t(1) << 30}) {
            EXPECT_EQ(walkAll(store, matcher, true, budget), expected);
            std::vector<TLogMatch> backwards = walkAll(store, matcher, false, budget);
            std::reverse(backwards.begin(), backwards.end());
            EXPECT_EQ(backwards, expected);
        }
    }
}

TEST(LogSearch, NoMatchRunsOverTheEndOfALineAndMatchesDoNotOverlap) {
    // The store keeps no separator between lines: "ab" + "cd" is not "abcd".
    const TTextStore store = storeOf({"xxab", "cdyy", "aaaa", "abcd"});
    const TLogMatcher across("abcd", true);
    EXPECT_EQ(countMatches(store, across, 0, 4).matches, 1u);
    const TLogMatcher pairs("aa", true);
    // Both come from "aaaa", at offsets 0 and 2; an overlapping count would give 3.
    EXPECT_EQ(countMatches(store, pairs, 0, 4).matches, 2u);
    TFindWalk walk({0, 0}, true);
    ASSERT_EQ(walk.step(store, across, 1 << 20), TFindWalk::TStep::Found);
    EXPECT_EQ(walk.match(), (TLogMatch{3, 0}));
}

TEST(LogSearch, AWalkWrapsAtTheEndAndFindsNothingWhereNothingIs) {
    const TTextStore store = storeOf({"find me", "other", "find me too", "last"});
    const TLogMatcher matcher("find", false);
    TFindWalk next({2, 1}, true);
    ASSERT_EQ(next.step(store, matcher, 1 << 20), TFindWalk::TStep::Found);
    EXPECT_EQ(next.match(), (TLogMatch{0, 0}));  // past the end, from the start
    TFindWalk previous({0, 0}, false);
    ASSERT_EQ(previous.step(store, matcher, 1 << 20), TFindWalk::TStep::Found);
    EXPECT_EQ(previous.match(), (TLogMatch{2, 0}));  // before the start, from the end
    TFindWalk none({1, 0}, true);
    EXPECT_EQ(none.step(store, TLogMatcher("absent", false), 1 << 20), TFindWalk::TStep::NotFound);
    // The start names a line that an empty store does not have; the walk must end rather than read
    // it.
    TFindWalk empty({0, 0}, true);
    EXPECT_EQ(empty.step(TTextStore{}, matcher, 1 << 20), TFindWalk::TStep::NotFound);
}

TEST(LogSearch, TheCountGoesOnInSlicesAsLinesComeAndNumbersEachMatch) {
    std::vector<std::string> lines = manyLines(5000);
    TTextStore store = storeOf(lines);
    const TLogMatcher matcher("needle", false);
    TMatchCounter counter;
    int slices = 0;
    while (!counter.countSome(store, matcher, 1000)) ++slices;
    EXPECT_GT(slices, 10) << "a slice reads about its budget, not the whole log";
    std::vector<TLogMatch> expected = naiveMatches(lines, "needle", false);
    EXPECT_EQ(counter.matches(), expected.size());
    // Lines that come afterwards are counted on from where the count stopped.
    for (const char* l : {"a needle", "none", "needle and needle"}) {
        lines.emplace_back(l);
        store.appendLine(l);
        // Being finished is judged against the store as it is now, so one appended line reopens
        // the count.
        EXPECT_FALSE(counter.finished(store));
        counter.countSome(store, matcher, 10000);
    }
    expected = naiveMatches(lines, "needle", false);
    EXPECT_EQ(counter.matches(), expected.size());
    for (std::size_t i = 0; i < expected.size(); i += 7)
        EXPECT_EQ(counter.ordinal(store, matcher, expected[i]), i);
    // The steps of 7 can miss the last match, which lies on a line added after the first count.
    EXPECT_EQ(counter.ordinal(store, matcher, expected.back()), expected.size() - 1);
    // A match on a line not yet counted has no number yet.
    TMatchCounter fresh;
    // A budget of 0 leaves the last line uncounted, and its match must then give no number rather
    // than a wrong one.
    fresh.countSome(store, matcher, 0);
    EXPECT_FALSE(fresh.ordinal(store, matcher, expected.back()).has_value());
}

// Appending leaves lines already counted as they were, so a count can go on; an insert or a clear
// may change them, and the edit count shows that. Clearing raises the number instead of resetting
// it, so an older value cannot come back.
TEST(LogSearch, AnEditIsCountedAndAnAppendedLineIsNot) {
    TTextStore store;
    const std::uint64_t start = store.editCount();
    store.appendLine("one");
    store.appendLine("two");
    EXPECT_EQ(store.editCount(), start);
    store.insert(1, "x");
    EXPECT_GT(store.editCount(), start);
    const std::uint64_t edited = store.editCount();
    store.clear();
    EXPECT_GT(store.editCount(), edited);
}

namespace {

class LogSaveTest : public ::testing::Test {
protected:
    // Must stay declared before folder, which binds to its path: members are initialised in the
    // order of declaration.
    ScratchFolder scratch;
    const std::filesystem::path& folder = scratch.path();
    // With an empty path the files would land in the working directory; a fatal failure here keeps
    // the test body from running.
    void SetUp() override { ASSERT_FALSE(folder.empty()); }
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            out.push_back(e.path().filename().string());
        // A directory iterator gives its entries in no set order.
        std::sort(out.begin(), out.end());
        return out;
    }
};

}  // namespace

TEST_F(LogSaveTest, WritesEveryLineWithALineFeedFromEveryBlock) {
    std::vector<std::string> lines = manyLines(30000);
    lines.emplace_back("");
    // The length is passed because the literal holds a NUL, where a plain conversion would stop
    // after three bytes.
    lines.emplace_back(std::string("nul\0byte and a lone \r inside", 28));
    const TTextStore store = storeOf(lines);
    std::string expected;
    for (const std::string& l : lines) expected += l + "\n";
    int error = 0;
    ASSERT_TRUE(saveLog(store, (folder / "log.txt").string(), error)) << error;
    EXPECT_EQ(contentsOf(folder / "log.txt"), expected);
    EXPECT_EQ(entries(), std::vector<std::string>{"log.txt"}) << "no temporary file is left";
    // Saved again over it: the new text replaces the old whole.
    const TTextStore shorter = storeOf({"short"});
    ASSERT_TRUE(saveLog(shorter, (folder / "log.txt").string(), error));
    EXPECT_EQ(contentsOf(folder / "log.txt"), "short\n");
    ASSERT_TRUE(saveLog(TTextStore{}, (folder / "empty.txt").string(), error));
    EXPECT_EQ(contentsOf(folder / "empty.txt"), "");
}

TEST_F(LogSaveTest, AFailedSaveLeavesTheOldFileAndNoPartOfTheNew) {
    { std::ofstream(folder / "kept.txt") << "old text\n"; }
    const TTextStore big = storeOf(manyLines(100000));
    int error = 0;
    // A write that fails half-way: the file-size limit, as a full disk would.
    struct sigaction ignore {
    }, old{};
    // By default SIGXFSZ ends the process; once it is ignored, the write fails with EFBIG instead.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &old);
    rlimit limit{}, saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Only the soft limit is lowered. An unprivileged process could not raise the hard limit again
    // afterwards.
    limit = saved;
    limit.rlim_cur = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The result is kept until the limit and the signal handler are restored, so that no check
    // runs or reports under them.
    const bool saved1 = saveLog(big, (folder / "kept.txt").string(), error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_FALSE(saved1);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(contentsOf(folder / "kept.txt"), "old text\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"kept.txt"});

    // Where nothing can be made: a missing folder, a folder as the target.
    EXPECT_FALSE(saveLog(big, (folder / "missing" / "log.txt").string(), error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(saveLog(big, folder.string(), error));
    EXPECT_EQ(error, EISDIR);
    EXPECT_EQ(entries(), std::vector<std::string>{"kept.txt"});
}

TEST_F(LogSaveTest, AReplacedFileKeepsItsPermissionBits) {
    const std::filesystem::path target = folder / "log.txt";
    { std::ofstream(target) << "old\n"; }
    ::chmod(target.c_str(), 0640);
    int error = 0;
    ASSERT_TRUE(saveLog(storeOf({"new"}), target.string(), error));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file type bits. 0640 differs from the 0644 or 0600 that a newly made file
    // commonly gets, so the bits must have been carried over.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}
