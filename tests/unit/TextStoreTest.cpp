// TTextStore: exact bytes, edit-control char indexes, big lines and chunk boundaries.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <string>
#include <vector>

#include "colorlog/TextStore.h"

using namespace std::string_literals;

namespace {

TTextStore storeOf(const std::vector<std::string>& lines) {
    TTextStore store;
    for (const std::string& line : lines) store.appendLine(line);
    return store;
}

// The expected text for a full textRange. CR or LF bytes inside a line are copied as they are, so
// they look the same as breaks here and only the line checks can tell them apart.
std::string joinedWithCrLf(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += "\r\n";
        text += lines[i];
    }
    return text;
}

// Deterministic line i of a long log: mostly short lines of varying length, with
// every 997th line sized at or just around the store's chunk thresholds.
std::string generatedLine(std::size_t i) {
    static const std::size_t kBigSizes[] = {4095,   4096,   4097,    262143,
                                            262144, 262145, 1048577, 700000};
    // Ordinary lengths run from 0 to 180, so empty lines come up as well.
    std::size_t length = (i * 7919) % 181;
    if (i % 997 == 500) length = kBigSizes[(i / 997) % std::size(kBigSizes)];
    std::string line(length, '\0');
    // The factor 17 is odd, so 256 bytes in a row take all 256 values. Long lines thus hold NUL,
    // CR and LF, which the store must keep as text.
    for (std::size_t k = 0; k < length; ++k) line[k] = static_cast<char>((i * 31 + k * 17) & 0xFF);
    return line;
}

}  // namespace

TEST(TextStore, EmptyStoreAnswersAsAnEmptyEditControl) {
    const TTextStore store;
    EXPECT_EQ(store.lineCount(), 0u);
    EXPECT_EQ(store.textLength(), 0);
    EXPECT_EQ(store.lineIndex(0), 0);
    EXPECT_EQ(store.lineIndex(1), -1);
    EXPECT_EQ(store.lineFromChar(-1), 0u);
    EXPECT_EQ(store.lineFromChar(0), 0u);
    EXPECT_EQ(store.lineFromChar(5), 0u);
    EXPECT_EQ(store.textRange(0, 10), "");
    EXPECT_EQ(store.maxLineLength(), 0u);
    EXPECT_TRUE(store.line(0).empty());
}

TEST(TextStore, KeepsEveryByteOfEveryLineExactly) {
    // The s suffix keeps the length of a literal with NUL bytes in it; without it the string would
    // stop at the first NUL.
    const std::vector<std::string> lines = {
        "plain",
        ""s,
        "\0"s,
        "a\0b\0"s,
        "line\nwith\nfeeds",
        "\r\n",
        "\xff\xfe\x80\xc3",   // invalid UTF-8
        "\xc3\xa9t\xc3\xa9",  // valid UTF-8
        std::string(1, '\0') + "\n\r\t\x7f",
        "",
    };
    const TTextStore store = storeOf(lines);
    ASSERT_EQ(store.lineCount(), lines.size());
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(std::string(store.line(i)), lines[i]) << "line " << i;
        EXPECT_EQ(store.lineLength(i), lines[i].size()) << "line " << i;
        bytes += lines[i].size();
    }
    // byteCount() adds up the lines alone, while textLength() also counts 2 chars for each break
    // between them.
    EXPECT_EQ(store.byteCount(), bytes);
    EXPECT_EQ(store.textRange(0, store.textLength()), joinedWithCrLf(lines));
    EXPECT_TRUE(store.line(lines.size()).empty());
}

TEST(TextStore, MaxLineLengthIsTheLongestLineInBytes) {
    TTextStore store;
    store.appendLine("abc");
    EXPECT_EQ(store.maxLineLength(), 3u);
    // Five NUL bytes count as five, so the length comes from the size given and not from a search
    // for a terminator.
    store.appendLine("\0\0\0\0\0"s);
    EXPECT_EQ(store.maxLineLength(), 5u);
    store.appendLine("x");
    EXPECT_EQ(store.maxLineLength(), 5u);
}

// Text "ab\r\n\r\ncde": chars 0-1 "ab", 2-3 CR LF, 4-5 CR LF of the empty line, 6-8 "cde".
class TextStoreIndexes : public ::testing::Test {
protected:
    const TTextStore store = storeOf({"ab", "", "cde"});
};

TEST_F(TextStoreIndexes, TextLengthCountsCrLfBetweenLinesOnly) {
    EXPECT_EQ(store.textLength(), 9);
    EXPECT_EQ(storeOf({"abc"}).textLength(), 3);
    // One empty line has the same length as no line. A second one adds a break, hence the 2 in the
    // next check.
    EXPECT_EQ(storeOf({""}).textLength(), 0);
    EXPECT_EQ(storeOf({"", ""}).textLength(), 2);
}

TEST_F(TextStoreIndexes, LineIndex) {
    const struct {
        std::size_t line;
        std::int64_t index;
    } cases[] = {{0, 0}, {1, 4}, {2, 6}, {3, 9}, {4, -1}, {1000, -1}};
    for (const auto& c : cases) EXPECT_EQ(store.lineIndex(c.line), c.index) << "line " << c.line;
}

TEST_F(TextStoreIndexes, LineFromCharGivesCrLfToTheLineItEnds) {
    const struct {
        std::int64_t ch;
        std::size_t line;
    } cases[] = {
        {-100, 0}, {-1, 0}, {0, 0}, {1, 0},  {2, 0},  // CR after "ab"
        {3, 0},                                       // LF after "ab"
        {4, 1},    {5, 1},                            // the empty line's CR LF
        {6, 2},    {8, 2},  {9, 2}, {10, 2}, {1 << 30, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(store.lineFromChar(c.ch), c.line) << "char " << c.ch;
}

// Unlike an erase, a range may cut a pair and return the CR or the LF alone, and reversed ends
// give an empty string instead of being swapped. Ends outside the text are clamped, so 8 to 100
// gives just "e".
TEST_F(TextStoreIndexes, TextRange) {
    const struct {
        std::int64_t from;
        std::int64_t to;
        std::string text;
    } cases[] = {
        {0, 9, "ab\r\n\r\ncde"},
        {0, 2, "ab"},
        {1, 2, "b"},
        {2, 3, "\r"},
        {3, 4, "\n"},
        {2, 4, "\r\n"},
        {3, 7, "\n\r\nc"},
        {4, 6, "\r\n"},
        {5, 6, "\n"},
        {6, 9, "cde"},
        {5, 5, ""},
        {7, 3, ""},
        {-10, 2, "ab"},
        {8, 100, "e"},
        {-5, 100, "ab\r\n\r\ncde"},
        {9, 12, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store.textRange(c.from, c.to), c.text) << "[" << c.from << ", " << c.to << ")";
}

TEST(TextStore, TenMegabyteLine) {
    std::string big(10 * 1024 * 1024, '\0');
    // k * 131 alone repeats after 256 bytes. Adding k >> 9 shifts the pattern at each 512 bytes,
    // so a piece stored in the wrong place is likely to show up.
    for (std::size_t k = 0; k < big.size(); ++k) big[k] = static_cast<char>(k * 131 + (k >> 9));
    TTextStore store;
    store.appendLine("before");
    store.appendLine(big);
    store.appendLine("after");

    ASSERT_EQ(store.lineCount(), 3u);
    EXPECT_EQ(store.line(0), "before");
    EXPECT_EQ(store.line(1), big);
    EXPECT_EQ(store.line(2), "after");
    EXPECT_EQ(store.maxLineLength(), big.size());
    const auto bigStart = store.lineIndex(1);
    const auto bigEnd = bigStart + static_cast<std::int64_t>(big.size());
    // "before" is 6 chars and its break 2.
    EXPECT_EQ(bigStart, 8);
    EXPECT_EQ(store.lineIndex(2), bigEnd + 2);
    EXPECT_EQ(store.lineFromChar(bigEnd - 1), 1u);
    EXPECT_EQ(store.lineFromChar(bigEnd + 1), 1u);
    EXPECT_EQ(store.lineFromChar(bigEnd + 2), 2u);
    // Seven chars across the border: the last three bytes of the big line, CR LF, and the first
    // two of "after".
    EXPECT_EQ(store.textRange(bigEnd - 3, bigEnd + 4), big.substr(big.size() - 3) + "\r\naf");
}

TEST(TextStore, ManyLinesAcrossChunkBoundaries) {
    constexpr std::size_t kLines = 60000;
    TTextStore store;
    std::vector<std::int64_t> expectedIndex;
    std::int64_t index = 0;
    std::size_t longest = 0;
    for (std::size_t i = 0; i < kLines; ++i) {
        const std::string line = generatedLine(i);
        store.appendLine(line);
        expectedIndex.push_back(index);
        index += static_cast<std::int64_t>(line.size()) + 2;
        longest = std::max(longest, line.size());
    }
    ASSERT_EQ(store.lineCount(), kLines);
    EXPECT_EQ(store.textLength(), index - 2);
    EXPECT_EQ(store.maxLineLength(), longest);
    for (std::size_t i = 0; i < kLines; ++i) {
        // The line is generated again instead of being kept, so the test holds only the indexes
        // next to the store.
        const std::string expected = generatedLine(i);
        ASSERT_EQ(store.line(i), expected) << "line " << i;
        ASSERT_EQ(store.lineIndex(i), expectedIndex[i]) << "line " << i;
        const std::int64_t end = expectedIndex[i] + static_cast<std::int64_t>(expected.size());
        ASSERT_EQ(store.lineFromChar(expectedIndex[i]), i);
        ASSERT_EQ(store.lineFromChar(end), i);  // CR
        // The last line has no break after it, so there is no LF to ask about.
        if (i + 1 < kLines) {
            ASSERT_EQ(store.lineFromChar(end + 1), i);  // LF
        }
    }
    // A range spanning several lines, one of them a chunk of its own.
    const std::size_t first = 997 * 3 + 499;
    std::string expected = generatedLine(first).substr(10);
    for (std::size_t i = first + 1; i <= first + 3; ++i) expected += "\r\n" + generatedLine(i);
    // The end steps back over the break of the last line in the range, since expected has no CR LF
    // at its end.
    EXPECT_EQ(store.textRange(store.lineIndex(first) + 10, store.lineIndex(first + 4) - 2),
              expected);
}

TEST(TextStore, ClearEmptiesTheStoreForReuse) {
    TTextStore store = storeOf({"one", "two", std::string(300000, 'x')});
    store.clear();
    EXPECT_EQ(store.lineCount(), 0u);
    EXPECT_EQ(store.textLength(), 0);
    EXPECT_EQ(store.maxLineLength(), 0u);
    store.appendLine("again");
    EXPECT_EQ(store.lineCount(), 1u);
    EXPECT_EQ(store.line(0), "again");
    EXPECT_EQ(store.textRange(0, 100), "again");
}

TEST(TextStore, OverheadPerLineIsSmall) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator does not report through mallinfo2";
#endif
    constexpr std::size_t kLines = 1000000;
    const auto heapInUse = [] {
        const struct mallinfo2 info = mallinfo2();
        // Mapped blocks are counted apart from the ordinary heap, so both numbers are needed to
        // see large chunks.
        return info.uordblks + info.hblkhd;
    };
    const std::size_t before = heapInUse();
    std::size_t textBytes = 0;
    {
        TTextStore store;
        std::string line;
        for (std::size_t i = 0; i < kLines; ++i) {
            line = "line " + std::to_string(i) + " of the log: text";
            store.appendLine(line);
            // The text is summed here and not asked from the store, so everything else the store
            // allocates, spare capacity included, counts as overhead.
            textBytes += line.size();
        }
        const std::size_t used = heapInUse() - before;
        // Without this, a used value below textBytes would wrap in the unsigned subtraction.
        ASSERT_GE(used, textBytes);
        EXPECT_LE((used - textBytes) / kLines, 48u) << used << " bytes for " << textBytes;
    }
}
