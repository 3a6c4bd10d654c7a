// TTextStore edits: inserts and erases over char indexes, line breaks, big and long stores.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "colorlog/TextStore.h"

namespace {

using Lines = std::vector<std::string>;

// Lines go in through appendLine, which keeps CR and LF bytes as plain text, whereas insert turns
// them into line breaks. A test therefore starts from exactly the lines it names, and an empty
// list gives a store with no line.
TTextStore storeOf(const Lines& lines) {
    TTextStore store;
    for (const std::string& line : lines) store.appendLine(line);
    return store;
}

Lines linesOf(const TTextStore& store) {
    Lines out;
    for (std::size_t i = 0; i < store.lineCount(); ++i) out.emplace_back(store.line(i));
    return out;
}

// Builds the text as the store numbers it, with CR LF between lines and none after the last.
// {"ab", "", "cde"} gives 9 chars, while {} and {""} both give an empty string, so only the line
// count tells those two apart.
std::string joined(const Lines& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? "\r\n" : "") + lines[i];
    return text;
}

// Every way of asking the store about its lines agrees with `expected`.
void expectLines(const TTextStore& store, const Lines& expected) {
    // This comes first because the walk below means nothing on the wrong lines. A failed ASSERT
    // leaves only this helper, so a caller that must stop too has to ask HasFatalFailure().
    ASSERT_EQ(linesOf(store), expected);
    std::int64_t index = 0;
    std::size_t longest = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(store.lineIndex(i), index) << "line " << i;
        EXPECT_EQ(store.lineFromChar(index), i) << "line " << i;
        index += static_cast<std::int64_t>(expected[i].size());
        EXPECT_EQ(store.lineFromChar(index), i) << "end of line " << i;
        index += 2;
        longest = std::max(longest, expected[i].size());
    }
    // The loop adds a break after the last line too, so 2 comes off: kSmall leaves index at 11 for
    // a length of 9. With no lines nothing was added and the length is plain 0.
    EXPECT_EQ(store.textLength(), expected.empty() ? 0 : index - 2);
    // One past the last line is a valid argument and gives the end of the text.
    EXPECT_EQ(store.lineIndex(expected.size()), store.textLength());
    EXPECT_EQ(store.maxLineLength(), longest);
    EXPECT_EQ(store.textRange(0, store.textLength()), joined(expected));
}

// Lines "ab", "", "cde": chars 0-1 "ab", 2-3 CR LF, 4-5 CR LF, 6-8 "cde".
const Lines kSmall = {"ab", "", "cde"};

}  // namespace

// Breaks are stored as CR LF however they arrive, so positions count 2 chars for each. In the
// mixed case the digits 1 to 4 and three breaks make 10 chars, which takes position 7 to an end of
// 17.
TEST(TextStoreEdit, InsertsTakeEveryKindOfLineBreak) {
    const struct {
        const char* what;
        std::int64_t pos;
        std::string bytes;
        Lines lines;
        // Counted from the position the store settles on, not from the one asked for. Position 3
        // lies between CR and LF and becomes 2, so one char ends at 3; position 100 becomes 9 and
        // ends at 10.
        std::int64_t end;
    } cases[] = {
        {"a char inside a line", 1, "X", {"aXb", "", "cde"}, 2},
        {"at the start", 0, "X", {"Xab", "", "cde"}, 1},
        {"at the end", 9, "X", {"ab", "", "cdeX"}, 10},
        {"into the empty line", 4, "X", {"ab", "X", "cde"}, 5},
        {"CR LF splits a line", 1, "\r\n", {"a", "b", "", "cde"}, 3},
        {"a lone LF is a line break", 1, "\n", {"a", "b", "", "cde"}, 3},
        {"a lone CR is a line break", 1, "\r", {"a", "b", "", "cde"}, 3},
        {"mixed breaks, one line each", 7, "1\r\n2\n3\r4", {"ab", "", "c1", "2", "3", "4de"}, 17},
        {"LF CR is two breaks", 0, "\n\r", {"", "", "ab", "", "cde"}, 4},
        {"CR LF at the end of the bytes", 9, "x\r\n", {"ab", "", "cdex", ""}, 12},
        {"between CR and LF goes before the CR", 3, "X", {"abX", "", "cde"}, 3},
        {"past the end clamps", 100, "X", {"ab", "", "cdeX"}, 10},
        {"before the start clamps", -5, "X", {"Xab", "", "cde"}, 1},
        {"nothing changes nothing", 1, "", kSmall, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTextStore store = storeOf(kSmall);
        const TTextStore::TEdit edit = store.insert(c.pos, c.bytes);
        expectLines(store, c.lines);
        EXPECT_EQ(edit.end, c.end);
        EXPECT_EQ(edit.removed, 0);
        // Only the growth is compared here, because it holds whatever number of untouched or
        // rewritten lines the edit reports.
        EXPECT_EQ(edit.newLines - edit.oldLines, c.lines.size() - kSmall.size());
    }
}

// The range is put in order, clamped to the text and then widened over a pair it cuts: 1 to 3
// becomes 1 to 4, and 5 to 9 becomes 4 to 9. Erasing the whole text leaves no line at all, not one
// empty line.
TEST(TextStoreEdit, ErasesJoinLinesAndNeverSplitACrLf) {
    const struct {
        const char* what;
        std::int64_t from;
        std::int64_t to;
        Lines lines;
        // Chars really taken, which can differ from to - from: 2 to 3 asks for one and takes 2,
        // while -3 to 2 asks for five and takes 2.
        std::int64_t removed;
    } cases[] = {
        {"a char", 0, 1, {"b", "", "cde"}, 1},
        {"a line break joins", 2, 4, {"ab", "cde"}, 2},
        {"the CR alone takes the pair", 2, 3, {"ab", "cde"}, 2},
        {"the LF alone takes the pair", 3, 4, {"ab", "cde"}, 2},
        {"from the last char into the CR", 1, 3, {"a", "cde"}, 3},
        {"across two breaks", 1, 7, {"ade"}, 6},
        {"to the end, from inside a pair", 5, 9, {"ab", ""}, 5},
        {"reversed ends", 7, 1, {"ade"}, 6},
        {"clamped ends", -3, 2, {"", "", "cde"}, 2},
        {"an empty range", 4, 4, kSmall, 0},
        {"all of it leaves no line", 0, 9, {}, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTextStore store = storeOf(kSmall);
        const TTextStore::TEdit edit = store.erase(c.from, c.to);
        expectLines(store, c.lines);
        EXPECT_EQ(edit.removed, c.removed);
        EXPECT_EQ(edit.end, edit.from);
    }
}

TEST(TextStoreEdit, ReportsWhichLinesAnEditReplaced) {
    const struct {
        const char* what;
        std::int64_t from;
        std::int64_t to;
        std::string bytes;
        TTextStore::TEdit edit;
    } cases[] = {
        {"typing in a line", 7, 7, "x", {7, 0, 8, 2, 1, 1}},
        {"Enter", 7, 7, "\r\n", {7, 0, 9, 2, 1, 2}},
        {"Backspace over a break", 4, 6, "", {4, 2, 4, 1, 2, 1}},
        {"a paste over a selection", 1, 7, "1\n2", {1, 6, 5, 0, 3, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTextStore store = storeOf(kSmall);
        const TTextStore::TEdit edit = store.replace(c.from, c.to, c.bytes);
        EXPECT_EQ(edit.from, c.edit.from);
        EXPECT_EQ(edit.removed, c.edit.removed);
        EXPECT_EQ(edit.end, c.edit.end);
        EXPECT_EQ(edit.firstLine, c.edit.firstLine);
        EXPECT_EQ(edit.oldLines, c.edit.oldLines);
        EXPECT_EQ(edit.newLines, c.edit.newLines);
    }
}

TEST(TextStoreEdit, AnEmptyStoreTakesAnInsertAsOneEmptyLine) {
    TTextStore store;
    // With no line to split, the store acts as if it held one empty line, so a single break gives
    // two lines and both are reported as new.
    TTextStore::TEdit edit = store.insert(0, "\r\n");
    expectLines(store, {"", ""});
    EXPECT_EQ(edit.newLines, 2u);
    EXPECT_EQ(edit.end, 2);

    store.erase(0, 2);
    EXPECT_EQ(store.lineCount(), 0u);
    store.appendLine("first");
    expectLines(store, {"first"});

    // An insert of nothing reports zero new lines, not one for the line it points into.
    edit = store.insert(5, "");
    EXPECT_EQ(edit.newLines, 0u);
    expectLines(store, {"first"});
}

// Appended lines keep whatever bytes they had; an edit next to them leaves them so.
TEST(TextStoreEdit, BytesOfAppendedLinesStayInsideTheirLines) {
    TTextStore store = storeOf({"a\nb", "c\rd"});
    store.insert(1, "X");
    expectLines(store, {"aX\nb", "c\rd"});
    // After the X the first line is "aX\nb", chars 0 to 3, and its own break is chars 4 and 5.
    // Only that break goes; the LF and CR inside the lines count as one char each and stay.
    store.erase(4, 6);
    expectLines(store, {"aX\nbc\rd"});
}

TEST(TextStoreEdit, MaxLineLengthFollowsErasedAndSplitLines) {
    TTextStore store = storeOf({"short", std::string(5000, 'w'), "mid line"});
    EXPECT_EQ(store.maxLineLength(), 5000u);
    // Splitting the longest line in half must lower the maximum, so a value that only grows with
    // appends would fail here.
    store.insert(store.lineIndex(1) + 2500, "\n");
    EXPECT_EQ(store.maxLineLength(), 2500u);
    store.erase(store.lineIndex(1), store.lineIndex(3));
    expectLines(store, {"short", "mid line"});
}

// Lines far longer than a block, inserted inside a block and edited beside.
TEST(TextStoreEdit, LongLinesInTheMiddleOfBlocks) {
    Lines lines;
    for (int i = 0; i < 600; ++i) lines.push_back("n" + std::to_string(i));
    TTextStore store = storeOf(lines);
    const std::string big(100000, 'B');
    // One char into "n300", so the insert leaves "n" before the big line and "300" after it.
    const std::int64_t at = store.lineIndex(300) + 1;
    store.insert(at, "\n" + big + "\n");
    lines[300] = "n";
    lines.insert(lines.begin() + 301, {big, "300"});
    expectLines(store, lines);

    store.insert(store.lineIndex(301) + 50000, "mid");
    lines[301].insert(50000, "mid");
    store.erase(store.lineIndex(302) - 2, store.lineIndex(302) + 1);
    lines[301] += lines[302].substr(1);
    lines.erase(lines.begin() + 302);
    expectLines(store, lines);
}

// Random edits, small and large, against the text as one string: whatever blocks
// the store splits or joins, its lines and indexes must be the string's.
TEST(TextStoreEdit, RandomEditsMatchTheTextAsOneString) {
    // The seed is fixed so that a failing step comes back on the next run.
    std::mt19937 random(20240611);
    const auto pick = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    };
    Lines lines;
    for (int i = 0; i < 3000; ++i)
        lines.push_back(std::string(static_cast<std::size_t>(pick(0, 60)), 'a' + i % 26));
    TTextStore store = storeOf(lines);
    std::string text = joined(lines);

    for (int step = 0; step < 400; ++step) {
        const auto length = static_cast<std::int64_t>(text.size());
        std::int64_t from = pick(0, length);
        // Positions inside a pair are the store's to move; the model starts outside.
        if (from > 0 && text[from - 1] == '\r') --from;
        // One step in three erases and the others insert. Now and then a step is large, up to
        // 20000 chars out or 900 lines in, to reach far more of the store than a keystroke does.
        if (step % 3 == 0) {
            std::int64_t to = std::min(length, from + pick(0, step % 10 == 0 ? 20000 : 200));
            // An end between CR and LF moves past the LF, as the store does, or the model would
            // keep a lone LF. The generated lines hold letters only, so a CR here is the first
            // half of a break.
            if (to > 0 && to < length && text[to - 1] == '\r') ++to;
            store.erase(from, to);
            text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
        } else {
            std::string bytes;
            const auto pieces = pick(0, step % 10 == 1 ? 900 : 4);
            for (std::int64_t k = 0; k < pieces; ++k)
                bytes +=
                    std::string(static_cast<std::size_t>(pick(0, 30)), 'A' + step % 26) + "\r\n";
            bytes += "tail";
            store.insert(from, bytes);
            text.insert(static_cast<std::size_t>(from), bytes);
        }
        if (step % 50 == 49 || step == 399) {
            SCOPED_TRACE(step);
            Lines expected;
            // Stays empty for an empty text, since a store whose text was all erased has no line.
            if (!text.empty()) {
                std::size_t start = 0;
                while (true) {
                    const std::size_t at = text.find("\r\n", start);
                    // At the last line find gives npos, and substr cuts the overlong count at the
                    // end of the text.
                    expected.push_back(text.substr(start, at - start));
                    if (at == std::string::npos) break;
                    start = at + 2;
                }
            }
            expectLines(store, expected);
            if (HasFatalFailure()) return;
        }
    }
}

// The cost of an edit is not the point here (it is the benchmark's); that every later
// line moved by exactly the edit is.
TEST(TextStoreEdit, EditsInTheMiddleOfAMillionLinesKeepLaterLinesRight) {
    constexpr std::size_t kLines = 1000000;
    const auto lineText = [](std::size_t i) { return "line " + std::to_string(i) + " of the log"; };
    TTextStore store;
    for (std::size_t i = 0; i < kLines; ++i) store.appendLine(lineText(i));
    const std::size_t middle = kLines / 2;
    const std::int64_t middleIndex = store.lineIndex(middle);
    const std::int64_t lengthBefore = store.textLength();
    std::vector<std::size_t> samples;
    // Checking every later line would be slow, so a stride picks some of them, starting right
    // after the edited line; the very last line is added by hand.
    for (std::size_t i = middle + 1; i < kLines; i += 7919) samples.push_back(i);
    samples.push_back(kLines - 1);
    std::vector<std::int64_t> before;
    for (std::size_t i : samples) before.push_back(store.lineIndex(i));

    // 13 bytes go in but 14 chars are stored, because the lone LF becomes CR LF. Two breaks push
    // later lines down by 2.
    const TTextStore::TEdit inserted = store.insert(middleIndex + 4, "<\r\nnew line\n>");
    ASSERT_EQ(store.lineCount(), kLines + 2);
    EXPECT_EQ(inserted.end - inserted.from, 14);
    EXPECT_EQ(store.textLength(), lengthBefore + 14);
    EXPECT_EQ(store.line(middle), "line<");
    EXPECT_EQ(store.line(middle + 1), "new line");
    EXPECT_EQ(store.line(middle + 2), ">" + lineText(middle).substr(4));
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const std::size_t moved = samples[k] + 2;
        ASSERT_EQ(store.line(moved), lineText(samples[k])) << "line " << samples[k];
        ASSERT_EQ(store.lineIndex(moved), before[k] + 14) << "line " << samples[k];
        ASSERT_EQ(store.lineFromChar(before[k] + 14), moved) << "line " << samples[k];
    }
    EXPECT_EQ(store.line(middle - 1), lineText(middle - 1));

    // Erasing the new lines and one more line break joins two of the old lines.
    const std::int64_t from = store.lineIndex(middle) + 4;
    // The range runs from behind "line" to the start of old line middle + 1. It covers three
    // breaks, so the count goes from kLines + 2 to kLines - 1.
    const std::int64_t to = store.lineIndex(middle + 3);
    store.erase(from, to);
    ASSERT_EQ(store.lineCount(), kLines - 1);
    EXPECT_EQ(store.line(middle), "line" + lineText(middle + 1));
    const std::int64_t shift = to - from;
    for (std::size_t k = 0; k < samples.size(); ++k) {
        // This line now begins inside the joined one, so it has no start of its own to compare.
        if (samples[k] == middle + 1) continue;
        const std::size_t moved = samples[k] - 1;
        ASSERT_EQ(store.line(moved), lineText(samples[k])) << "line " << samples[k];
        ASSERT_EQ(store.lineIndex(moved), before[k] + 14 - shift) << "line " << samples[k];
    }
    store.appendLine("appended after the edits");
    EXPECT_EQ(store.line(kLines - 1), "appended after the edits");
    EXPECT_EQ(
        store.lineIndex(kLines - 1),
        store.lineIndex(kLines - 2) + static_cast<std::int64_t>(lineText(kLines - 1).size()) + 2);
}

// Typing while the log grows must not leave the store in small pieces that cost
// more per line than appending alone does.
TEST(TextStoreEdit, EditsBetweenAppendsKeepOverheadPerLineSmall) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator does not report through mallinfo2";
#endif
    constexpr std::size_t kLines = 100000;
    const auto heapInUse = [] {
        const struct mallinfo2 info = mallinfo2();
        // glibc counts blocks it maps directly in hblkhd and not in uordblks, so large blocks
        // would be missed without the sum.
        return info.uordblks + info.hblkhd;
    };
    const std::size_t before = heapInUse();
    {
        TTextStore store;
        std::mt19937 random(7);
        for (std::size_t i = 0; i < kLines; ++i) {
            store.appendLine("line " + std::to_string(i) + " of the log: text");
            // A keystroke somewhere in the log, and now and then one at its end.
            const std::int64_t at = i % 5 == 0 ? store.textLength()
                                               : std::uniform_int_distribution<std::int64_t>(
                                                     0, store.textLength())(random);
            if (i % 2 == 0) store.insert(at, "k");
            // At the end of the text there is nothing to take and the erase does nothing.
            // Elsewhere it may hit a break and join two lines, which is why the result is divided
            // by lineCount() and not by kLines.
            if (i % 2 == 1) store.erase(at, at + 1);
        }
        const std::size_t textBytes = store.byteCount();
        const std::size_t used = heapInUse() - before;
        // Guards the unsigned subtraction below, which would wrap to a huge number if used were
        // the smaller.
        ASSERT_GE(used, textBytes);
        EXPECT_LE((used - textBytes) / store.lineCount(), 48u)
            << used << " bytes for " << textBytes;
    }
}
