// Display columns of log lines: UTF-8 decoding, tab stops, and mark-assisted lookups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colorlog/LineColumns.h"

using namespace std::string_literals;

// Follows a log line from bytes to columns in layers: decoding one sequence, choosing the
// character shown for it, measuring the line, then looking up between columns and bytes in both
// directions. TLineColumns::measure can also fill a list of marks, and that list is what a
// TLineColumns takes beside its text. With an empty list the lookups must give the same answers,
// so the unmarked object serves as the reference for the marked one.
TEST(LineColumns, DecodesWellFormedUtf8AndRejectsTheRestByteByByte) {
    const struct {
        // A std::string rather than a char pointer, so that the NUL case keeps its one byte.
        std::string bytes;
        char32_t value;
        std::uint32_t length;
    } cases[] = {
        {"A", U'A', 1},
        {"\0"s, 0, 1},
        {"\x7f", 0x7F, 1},
        {"\xc3\xa9", 0xE9, 2},
        {"\xdf\xbf", 0x7FF, 2},
        {"\xe0\xa0\x80", 0x800, 3},
        {"\xe2\x82\xac", 0x20AC, 3},
        {"\xed\x9f\xbf", 0xD7FF, 3},
        {"\xef\xbf\xbd", 0xFFFD, 3},
        {"\xf0\x90\x80\x80", 0x10000, 4},
        {"\xf0\x9f\x98\x80", 0x1F600, 4},
        {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
        // Not well-formed: each lead byte stands alone as U+FFFD.
        {"\x80", 0xFFFD, 1},
        {"\xbf", 0xFFFD, 1},
        {"\xc0\x80", 0xFFFD, 1},          // overlong NUL
        {"\xc1\xbf", 0xFFFD, 1},          // overlong
        {"\xe0\x9f\xbf", 0xFFFD, 1},      // overlong
        {"\xed\xa0\x80", 0xFFFD, 1},      // surrogate
        {"\xf0\x8f\xbf\xbf", 0xFFFD, 1},  // overlong
        {"\xf4\x90\x80\x80", 0xFFFD, 1},  // past U+10FFFF
        {"\xf5\x80\x80\x80", 0xFFFD, 1},
        {"\xff", 0xFFFD, 1},
        {"\xc3", 0xFFFD, 1},      // truncated at the end
        {"\xe2\x82", 0xFFFD, 1},  // truncated at the end
        {"\xe2\x82"
         "A",
         0xFFFD, 1},  // bad continuation
        {"\xc3"
         "A",
         0xFFFD, 1},
    };
    for (const auto& c : cases) {
        const TCodePoint cp = decodeUtf8At(c.bytes, 0);
        EXPECT_EQ(cp.value, c.value) << testing::PrintToString(c.bytes);
        // A refused sequence must report one byte, so that reading resumes at the very next one.
        // "\xe2\x82" is refused at \xe2 and again at \x82, which is why the measuring test expects
        // width 2 for it.
        EXPECT_EQ(cp.bytes, c.length) << testing::PrintToString(c.bytes);
    }
}

// A control value below 0x20 is shown as 0x2400 plus itself, so 0x0A becomes 0x240A. 0x7F lies
// outside that row and has its own picture, 0x2421.
TEST(LineColumns, ControlCharactersAreShownAsControlPictures) {
    const struct {
        char32_t value;
        char32_t shown;
    } cases[] = {
        {0x00, 0x2400}, {U'\n', 0x240A}, {U'\r', 0x240D}, {0x1B, 0x241B}, {0x1F, 0x241F},
        {0x7F, 0x2421}, {U' ', U' '},    {U'A', U'A'},    {0xE9, 0xE9},   {0xFFFD, 0xFFFD},
    };
    for (const auto& c : cases)
        EXPECT_EQ(displayedCodePoint(c.value), c.shown) << std::uint32_t(c.value);
}

// A character takes one column however many bytes it has, and a tab runs to the next multiple of
// 8. In "a\tb" the tab covers columns 1 to 7 and b stands at 8, so the width is 9. After
// "abcdefgh" the line is already at a stop, and the tab still moves on, to 16.
TEST(LineColumns, MeasureCountsCharactersAndTabStops) {
    const struct {
        std::string text;
        std::uint64_t width;
    } cases[] = {
        {"", 0},          {"abc", 3},
        {"\t", 8},        {"a\tb", 9},
        {"abcdefg\t", 8}, {"abcdefgh\t", 16},
        {"\t\t", 16},     {"\xc3\xa9t\xc3\xa9", 3},
        {"\xff\xfe", 2},  {"a\xe2\x82\xac\tb", 9},
        {"\xe2\x82", 2},  {"\0\n"s, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TLineColumns::measure(c.text, nullptr), c.width)
            << testing::PrintToString(c.text);
}

TEST(LineColumns, CellAtAndColumnOfByteAgree) {
    const std::string lines[] = {"a\tbc\t\td", "\xc3\xa9\t\xe2\x82\xac\xff!", "\t", "plain"};
    for (const std::string& text : lines) {
        SCOPED_TRACE(testing::PrintToString(text));
        const TLineColumns columns(text, {});
        const std::uint64_t width = TLineColumns::measure(text, nullptr);
        for (std::uint64_t c = 0; c < width; ++c) {
            // A cell is a half-open range. In "a\tbc\t\td" column 5 lies inside the first tab, so
            // its cell is columns 1 to 8 and bytes 1 to 2.
            const TColumnCell cell = columns.cellAt(c);
            EXPECT_LE(cell.column, c);
            EXPECT_GT(cell.endColumn, c);
            EXPECT_LT(cell.byte, cell.endByte);
            EXPECT_EQ(columns.columnOfByte(cell.byte), cell.column);
            EXPECT_EQ(columns.columnOfByte(cell.endByte), cell.endColumn);
        }
        // Past the end the cell is empty and sits at the end of the text, so a caller need not
        // check the column first.
        const TColumnCell past = columns.cellAt(width + 3);
        EXPECT_EQ(past.byte, text.size());
        EXPECT_EQ(past.endByte, text.size());
        EXPECT_EQ(past.column, width);
        EXPECT_EQ(columns.columnOfByte(text.size() + 10), width);
    }
}

TEST(LineColumns, ByteInsideACharacterMapsToWhereItStarts) {
    // The literal is split because a hex escape swallows all hex digits after it: \xac directly
    // followed by b would be read as one escape.
    const std::string text =
        "a\xe2\x82\xac"
        "b";
    const TLineColumns columns(text, {});
    EXPECT_EQ(columns.columnOfByte(1), 1u);
    EXPECT_EQ(columns.columnOfByte(2), 1u);
    EXPECT_EQ(columns.columnOfByte(3), 1u);
    EXPECT_EQ(columns.columnOfByte(4), 2u);
}

TEST(LineColumns, MarksOfLongLinesGiveTheSameAnswersAsAFullScan) {
    // Tabs, multi-byte characters and stray bytes, so that marks land at columns
    // other than their byte offsets and stride boundaries fall inside sequences.
    std::string text;
    // A round adds 7 to 12 bytes, and the cycles of 3 and 5 keep its length changing, so stride
    // boundaries do not keep meeting the same byte of a round.
    for (int i = 0; text.size() < 5 * TLineColumns::kMarkStride + 7; ++i) {
        text += "x\t";
        text += "\xe2\x82\xac";
        if (i % 3 == 0) text += "\xf0\x9f\x98\x80";
        if (i % 5 == 0) text += "\xff";
        text += "ab";
    }
    std::vector<TColumnMark> marks;
    const std::uint64_t width = TLineColumns::measure(text, &marks);
    ASSERT_GE(marks.size(), 4u);
    // Marks must rise strictly in both fields, since one list serves lookups by column and by
    // byte.
    for (std::size_t k = 1; k < marks.size(); ++k) {
        EXPECT_GT(marks[k].byte, marks[k - 1].byte);
        EXPECT_GT(marks[k].column, marks[k - 1].column);
    }
    const TLineColumns scanned(text, {});
    const TLineColumns marked(text, marks);
    // A step of 7 against tab stops of 8 drifts through the positions within a stop; the bound
    // goes one past the width to include the end.
    for (std::uint64_t c = 0; c <= width + 1; c += 7) {
        const TColumnCell a = scanned.cellAt(c);
        const TColumnCell b = marked.cellAt(c);
        ASSERT_EQ(a.byte, b.byte) << "column " << c;
        ASSERT_EQ(a.column, b.column) << "column " << c;
        ASSERT_EQ(a.endColumn, b.endColumn) << "column " << c;
    }
    for (std::uint64_t byte = 0; byte <= text.size() + 1; byte += 5)
        ASSERT_EQ(scanned.columnOfByte(byte), marked.columnOfByte(byte)) << "byte " << byte;
}

TEST(LineColumns, ShortLinesGetNoMarks) {
    // The list starts with a stale mark, so an empty result proves that measure clears it. A line
    // of exactly one stride still gets none.
    std::vector<TColumnMark> marks = {{1, 1}};
    TLineColumns::measure(std::string(TLineColumns::kMarkStride, 'a'), &marks);
    EXPECT_TRUE(marks.empty());
}
