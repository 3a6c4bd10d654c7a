// Colour rules: the colour notation, the three key-list grammars, the parse
// rhythm of the collection and copying one rule into another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "colorlog/DrawRules.h"
#include "colorlog/HotSpot.h"
#include "colorlog/ScanState.h"

using namespace std::string_literals;

namespace {

// Checks how TColorRule turns lines of text into compiled keywords, a colour table and a range
// table, and how the TDrawRules, THotSpot and TScanState settings around it behave. The helpers
// read a rule's compiled state back into plain structs that compare and print, so a test can match
// a whole result with one EXPECT_EQ. Range lines and line-tail lines are parsed into one shared
// table, so whichever parse ran last decides what usedEntries returns. Lines written straight into
// keywordLines(), begEndLines() or lineEndLines() change no compiled state until a setter,
// ParseLists, ParseRules or Assign works through them.
struct CompiledKey {
    std::string key;
    // One-based: index 1 stands for ColorTable()[0].
    int index;
    bool operator==(const CompiledKey&) const = default;
};

// The test framework finds this operator through the argument's type and uses it to print
// mismatches in readable form.
std::ostream& operator<<(std::ostream& os, const CompiledKey& k) {
    return os << "{\"" << k.key << "\", " << k.index << "}";
}

// Reads the compiled keyword string back, failing the test when it is not of
// the form "*" (key "*+" index "*")*.
std::vector<CompiledKey> decode(const std::string& ks) {
    std::vector<CompiledKey> out;
    // A rule whose keywords were never compiled has an empty KeyString and fails here, while an
    // empty list that was compiled gives "*" and decodes to no keys without a failure.
    if (ks.empty() || ks[0] != '*') {
        ADD_FAILURE() << "compiled keywords do not begin with '*': " << ks;
        return out;
    }
    std::size_t pos = 1;
    while (pos < ks.size()) {
        std::size_t star = ks.find('*', pos);
        // The length test comes first so that the reads at star + 1 and star + 3 stay inside the
        // string. For "*ERR*+", a byte 1 and "*", pos is 1, star is 4, the plus is at 5, the index
        // at 6 and the closing star at 7, the last of 8 bytes.
        if (star == std::string::npos || star + 3 >= ks.size() || ks[star + 1] != '+' ||
            ks[star + 3] != '*') {
            ADD_FAILURE() << "malformed compiled keywords at " << pos << ": " << ks;
            return out;
        }
        // The index is taken by its offset and not by a search, so its value cannot be mistaken
        // for a delimiter. The cast keeps a byte above 127 from turning negative where char is
        // signed.
        out.push_back({ks.substr(pos, star - pos), static_cast<unsigned char>(ks[star + 2])});
        // Steps over the star, the plus, the index and the closing star. The next key starts right
        // there, without a star of its own in front.
        pos = star + 4;
    }
    return out;
}

struct KeyWithColor {
    std::string key;
    TColor color;
    bool operator==(const KeyWithColor&) const = default;
};

std::ostream& operator<<(std::ostream& os, const KeyWithColor& k) {
    // std::hex stays set on a stream, so std::dec has to follow or later numbers in the same
    // message would print in hex.
    return os << "{\"" << k.key << "\", 0x" << std::hex << k.color << std::dec << "}";
}

// Joins the two halves of the compiled form: the keys and indexes from decode, and the colours
// those indexes select.
std::vector<KeyWithColor> keywordsOf(const TColorRule& rule) {
    std::vector<KeyWithColor> out;
    for (const CompiledKey& k : decode(rule.KeyString())) {
        // Must run before the table is read. A bad index fails the test and drops that key, but
        // the remaining keys are still checked.
        if (k.index < 1 || k.index > TColorRule::kColorTableSize) {
            ADD_FAILURE() << "colour index out of range: " << k;
            continue;
        }
        out.push_back({k.key, rule.ColorTable()[std::size_t(k.index - 1)]});
    }
    return out;
}

// Holds entries of both grammars. A line tail has no end key, so its end is the empty string.
struct RangeEntry {
    std::string beg;
    std::string end;
    TColor color;
    bool operator==(const RangeEntry&) const = default;
};

std::ostream& operator<<(std::ostream& os, const RangeEntry& e) {
    return os << "{\"" << e.beg << "\", \"" << e.end << "\", 0x" << std::hex << e.color << std::dec
              << "}";
}

// The entries the scan would use: up to the first empty one.
std::vector<RangeEntry> usedEntries(const TColorRule& rule) {
    std::vector<RangeEntry> out;
    const TRangeKey* r = rule.Ranges();
    // A missing table gives the same empty result as an empty one, so tests that expect no entries
    // first assert that Ranges() is not null.
    if (!r) return out;
    for (int i = 0; i < TColorRule::kRangeCount && !r[i].BegKey.empty(); ++i)
        out.push_back({r[i].BegKey, r[i].EndKey, r[i].KeyColor});
    return out;
}

// Counts across the whole table, past gaps, where usedEntries stops at the first one. The lines
// "a;b", "abc", "c;d" give 2 here but one used entry.
int filledEntries(const TColorRule& rule) {
    int n = 0;
    if (const TRangeKey* r = rule.Ranges())
        for (int i = 0; i < TColorRule::kRangeCount; ++i) n += !r[i].BegKey.empty();
    return n;
}

std::string hex6(unsigned v) {
    char buf[8];
    // The mask limits the output to six digits, which with the terminator fit the 8 bytes. The
    // digits read red, green, blue: 125 << 16 gives "7D0000", which ParseColor turns into the
    // TColor value 125.
    std::snprintf(buf, sizeof buf, "%06X", v & 0xFFFFFF);
    return buf;
}

}  // namespace

// --- colour notation ---------------------------------------------------------

TEST(ParseColor, ReadsNamesAndHexNotationsAndFallsBackToWhite) {
    // The text has red first while a TColor keeps red in its lowest byte, so the outer bytes swap:
    // "123456" becomes 0x563412. Short text is a small number and lands in blue: "F" is 00000F and
    // gives 0x0F0000. The cut to ten characters can change the value too: "000000000FF" loses its
    // last F and reads as 00000F.
    const struct {
        std::string text;
        TColor expected;
    } cases[] = {
        {"black", clBlack},
        {"MAROON", clMaroon},
        {"Green", clGreen},
        {"olive", clOlive},
        {"navy", clNavy},
        {"purple", clPurple},
        {"teal", clTeal},
        {"gray", clGray},
        {"silver", clSilver},
        {"red", clRed},
        {"lime", clLime},
        {"yellow", clYellow},
        {"blue", clBlue},
        {"fuchsia", clFuchsia},
        {"aqua", clAqua},
        {"white", clWhite},
        {" teal ", 0x808000},
        {"\t\x01navy\x1f ", clNavy},
        {"#FF0000", 0x0000FF},
        {"$FF0000", 0x0000FF},
        {"FF0000", 0x0000FF},
        {"ff0000", 0x0000FF},
        {"0000FF", 0xFF0000},
        {"#00FF00", 0x00FF00},
        {"$0000FF", 0xFF0000},
        {"123456", RGB(0x12, 0x34, 0x56)},
        {"  #123456  ", RGB(0x12, 0x34, 0x56)},
        {"12#3456", RGB(0x12, 0x34, 0x56)},  // the first "#" goes wherever it stands
        {"#$FF", 0xFF0000},
        {"F", 0x0F0000},
        {"1FF0000", 0x0000FF},  // bits 24 and up are dropped
        // Cut to ten characters after the blanks go.
        {"000000000FF", 0x0F0000},
        {"   000000000FF", 0x0F0000},
        {"0000000000FF", 0x000000},
        {"REDDISHBLUEX", clWhite},
        // Not a colour: white.
        {"clRed", clWhite},
        {"#", clWhite},
        {"", clWhite},
        {"   ", clWhite},
        {"$", clWhite},
        {"##FF", clWhite},
        {"FF$00", clWhite},
        {"12 34", clWhite},
        {"GG0000", clWhite},
        {"0x00FF00", clWhite},
        {"-1", clWhite},
        {"re d", clWhite},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseColor(c.text), c.expected) << "text \"" << c.text << "\"";
}

// --- keyword lines -----------------------------------------------------------

TEST(ColorRuleKeywords, CompilesKeysColoursAndSkippedLines) {
    // Expected colours of lines without colour text are the default colour of a new rule, clRed.
    // Text that is present but not a colour gives white instead. In the upper-casing case, the
    // backquote and "{" are the direct neighbours of a and z, so they show a range check that is
    // off by one.
    const struct {
        const char* name;
        std::vector<std::string> lines;
        bool keyCase;
        std::vector<KeyWithColor> expected;
    } cases[] = {
        {"trailing blank stays, upper-cased", {"Error ;navy"}, false, {{"ERROR ", clNavy}}},
        {"blank key skipped", {" ;red", "A"}, false, {{"A", clRed}}},
        {"blank-only lines skipped", {"", "   ", "\t\x01", "x"}, false, {{"X", clRed}}},
        {"leading blanks stay", {"  pad  ;teal"}, false, {{"  PAD  ", clTeal}}},
        {"case kept with KeyCase", {"Err;lime", "wArN"}, true, {{"Err", clLime}, {"wArN", clRed}}},
        {"only a to z upper-cased", {"a\xe9z_1@[`{"}, false, {{"A\xe9Z_1@[`{", clRed}}},
        {"no colour text: default",
         {"ERR", "WARN;", "NOTE;  "},
         false,
         {{"ERR", clRed}, {"WARN", clRed}, {"NOTE", clRed}}},
        {"colour text to the end of the line",
         {"K;#00;FF00", "L;a;b"},
         false,
         {{"K", clWhite}, {"L", clWhite}}},
        {"bad colour is white", {"K;clRed"}, false, {{"K", clWhite}}},
        {"order kept, duplicates kept",
         {"B", "A", "B;blue"},
         false,
         {{"B", clRed}, {"A", clRed}, {"B", clBlue}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TColorRule rule;
        // Has to precede setKeywords, which compiles at once with the KeyCase it finds.
        rule.KeyCase = c.keyCase;
        // The setter compiles keywords whatever the drawing type; the rule here is still the range
        // rule it is by default.
        rule.setKeywords(c.lines);
        EXPECT_EQ(keywordsOf(rule), c.expected);
        EXPECT_EQ(rule.Keywords(), c.lines);  // the lines themselves are kept as given
    }
}

TEST(ColorRuleKeywords, KeywordsOfOneColourShareOneIndex) {
    TColorRule rule;
    rule.DefKeyColor = clBlue;
    // Indexes go by colour value, not by spelling. Red takes 1, and B and E write the same red in
    // other notations; blue takes 2, which D shares through the default colour; 000080 is navy and
    // takes 3.
    rule.setKeywords({"A;red", "B;#FF0000", "C;blue", "D", "E;$FF0000", "F;000080"});
    EXPECT_EQ(
        decode(rule.KeyString()),
        (std::vector<CompiledKey>{{"A", 1}, {"B", 1}, {"C", 2}, {"D", 2}, {"E", 1}, {"F", 3}}));
    EXPECT_EQ(rule.ColorTable()[0], clRed);
    EXPECT_EQ(rule.ColorTable()[1], clBlue);
    EXPECT_EQ(rule.ColorTable()[2], clNavy);
    // Slots that no colour has claimed hold 0.
    EXPECT_EQ(rule.ColorTable()[3], 0u);
}

TEST(ColorRuleKeywords, CompiledKeywordsAreFoundInTheirColoursUntilTheListIsEmptied) {
    TColorRule rule;
    rule.KeyDrawingType = dtKeyShow;
    rule.setKeywords({"one;red", "two;blue"});
    TScanState state;
    TKeyDescrList list;
    const std::string text = "two one";
    int n = rule.FindKeys(state, 0, text.data(), text.data(), int(text.size()), list);
    // Stops the test here when the count is wrong, so that list[0] and list[1] below are not read
    // from a shorter result.
    ASSERT_EQ(n, 2);  // grouped by keyword in list order
    EXPECT_EQ((std::vector<std::int64_t>{list[0].StartPos, list[1].StartPos}),
              (std::vector<std::int64_t>{4, 0}));
    EXPECT_EQ((std::vector<TColor>{list[0].KeyColor, list[1].KeyColor}),
              (std::vector<TColor>{clRed, clBlue}));
    // Emptying the list must replace the compiled string as well, or the old keywords would still
    // be found.
    rule.setKeywords({});
    EXPECT_EQ(rule.FindKeys(state, 0, text.data(), text.data(), int(text.size()), list), 0);
}

TEST(ColorRuleKeywords, EachCompileStartsTheColourTableAgain) {
    TColorRule rule;
    rule.setKeywords({"A;red", "B;blue"});
    // Blue had index 2 after the first compile. It gets 1 now because nothing of the earlier table
    // carries over.
    rule.setKeywords({"C;blue"});
    EXPECT_EQ(decode(rule.KeyString()), (std::vector<CompiledKey>{{"C", 1}}));
    EXPECT_EQ(rule.ColorTable()[0], clBlue);
}

// --- range and line-tail lines -----------------------------------------------

TEST(ColorRuleRanges, ParsesBeginEndAndColour) {
    // The first ";" ends the begin key, the second ends the end key, and everything after that is
    // colour text, so "a;b" as colour text is white. Keys are cut to six characters: "BEGIN123"
    // becomes "BEGIN1". A line with no ";" or with nothing before it leaves its entry empty.
    const struct {
        std::string line;
        std::vector<RangeEntry> expected;
    } cases[] = {
        {"<:;:>", {{"<:", ":>", clRed}}},
        {"<:;:>;teal", {{"<:", ":>", clTeal}}},
        {"<:;:>; teal ", {{"<:", ":>", clTeal}}},
        {"<:;:>;  ", {{"<:", ":>", clRed}}},
        {"<:;:>;a;b", {{"<:", ":>", clWhite}}},
        {"a;", {{"a", "", clRed}}},  // never complete, but an entry
        {"a;;navy", {{"a", "", clNavy}}},
        {" x ; Y ", {{" x ", " Y ", clRed}}},  // blanks and case kept
        {"BEGIN123;END45678;lime", {{"BEGIN1", "END456", clLime}}},
        {";x;y", {}},
        {";", {}},
        {"abc", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TColorRule rule;
        rule.setKeyBegEndLst({c.line});
        ASSERT_NE(rule.Ranges(), nullptr);
        EXPECT_EQ(usedEntries(rule), c.expected);
    }
}

TEST(ColorRuleRanges, EmptyEntryEndsTheTableButLaterLinesKeepTheirSlot) {
    TColorRule rule;
    // Slots 1 and 3 stay empty, the first for want of a ";" and the second for its empty begin
    // key. usedEntries therefore stops after slot 0 although slots 2 and 4 are filled.
    rule.setKeyBegEndLst({"a;b", "abc", "c;d", ";x;y", "e;f"});
    EXPECT_EQ(usedEntries(rule), (std::vector<RangeEntry>{{"a", "b", clRed}}));
    // Entry i holds line i: the lines after the empty one are parsed but unused.
    const TRangeKey* r = rule.Ranges();
    EXPECT_EQ(r[2].BegKey, "c");
    EXPECT_TRUE(r[3].BegKey.empty());
    EXPECT_EQ(r[4].BegKey, "e");
}

TEST(ColorRuleRanges, AtMostFortyLinesGiveEntries) {
    // The sizes lie just below, at and just above the table's 40 entries, then far beyond them.
    for (int lines : {39, 40, 41, 45, 3000}) {
        SCOPED_TRACE(lines);
        std::vector<std::string> list;
        for (int i = 0; i < lines; ++i) list.push_back("b" + std::to_string(i) + ";e");
        TColorRule rule;
        rule.setKeyBegEndLst(list);
        EXPECT_EQ(filledEntries(rule), std::min(lines, 40));
        // Slot 39 belongs to the fortieth line, "b39;e", so it stays empty with 39 lines.
        EXPECT_EQ(rule.Ranges()[39].BegKey, lines >= 40 ? "b39" : "");
        // As line tails the same lines read as key "b0" with colour text "e". The colour differs,
        // but each line still fills one entry, so the limit shows in the same count.
        rule.setKeyLineEndLst(list);
        EXPECT_EQ(filledEntries(rule), std::min(lines, 40));
    }
}

TEST(ColorRuleRanges, EachParseClearsTheWholeTable) {
    TColorRule rule;
    rule.setKeyBegEndLst({"a;b", "c;d", "e;f"});
    // Without a full clear, "c" and "e" would survive in slots 1 and 2 and the count would be 3.
    rule.setKeyBegEndLst({"x;y"});
    EXPECT_EQ(filledEntries(rule), 1);
    // An empty tail list wipes the entry that the range list left, because both use the same
    // table.
    rule.setKeyLineEndLst({});
    EXPECT_EQ(filledEntries(rule), 0);
}

TEST(ColorRuleLineTails, ParsesKeyAndColour) {
    // A ";" at the start of a line belongs to the key. If a second ";" follows directly, the key
    // is ";" and the rest is colour text; otherwise the whole line is the key, so ";abc;red" is
    // cut to ";abc;r" and keeps the default colour. Other lines split at their first ";".
    const struct {
        std::string line;
        // Green rather than the usual red, so that a default colour can be told apart from the
        // text "red".
        TColor defColor;
        std::vector<RangeEntry> expected;
    } cases[] = {
        {"NOTE:", clGreen, {{"NOTE:", "", 0x008000}}},
        {"NOTE:;navy", clGreen, {{"NOTE:", "", clNavy}}},
        {"NOTE:;", clGreen, {{"NOTE:", "", clGreen}}},
        {"NOTE:;a;b", clGreen, {{"NOTE:", "", clWhite}}},
        {";;red", clGreen, {{";", "", clRed}}},
        {";;", clGreen, {{";", "", clGreen}}},
        {";;;blue", clGreen, {{";", "", clWhite}}},  // colour text ";blue"
        {";abc", clGreen, {{";abc", "", clGreen}}},
        {";abc;red", clGreen, {{";abc;r", "", clGreen}}},  // whole line, cut to six
        {";", clGreen, {{";", "", clGreen}}},
        {"VERYLONGKEY", clGreen, {{"VERYLO", "", clGreen}}},
        {"VERYLONGKEY;red", clGreen, {{"VERYLO", "", clRed}}},
        {" k ", clGreen, {{" k ", "", clGreen}}},
        {"", clGreen, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TColorRule rule;
        rule.DefKeyColor = c.defColor;
        rule.setKeyLineEndLst({c.line});
        ASSERT_NE(rule.Ranges(), nullptr);
        EXPECT_EQ(usedEntries(rule), c.expected);
    }
}

TEST(ColorRuleLineTails, EmptyLineEndsTheTable) {
    TColorRule rule;
    // The empty line leaves slot 1 empty, so "B" in slot 2 is out of reach.
    rule.setKeyLineEndLst({"A", "", "B"});
    EXPECT_EQ(usedEntries(rule), (std::vector<RangeEntry>{{"A", "", clRed}}));
}

// --- ParseLists, ParseRules --------------------------------------------------

TEST(ColorRuleParse, ParseListsLeavesTheTableOfTheDrawingType) {
    const struct {
        TKeyDrawingType type;
        std::string expectedKey;
    } cases[] = {
        {dtBeginLineEnd, "TAIL"},
        {dtBeginEnd, "<:"},
        {dtKeyShow, "<:"},
        {dtEventDraw, "<:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        TColorRule rule;
        rule.KeyDrawingType = c.type;
        // Both lists are given lines, so the key found in slot 0 tells which of them was parsed
        // into the table last.
        rule.begEndLines() = {"<:;:>"};
        rule.lineEndLines() = {"TAIL"};
        EXPECT_TRUE(rule.ParseLists());
        ASSERT_NE(rule.Ranges(), nullptr);
        // at() throws on an empty result, which fails the test instead of reading past the end of
        // the vector.
        EXPECT_EQ(usedEntries(rule).at(0).beg, c.expectedKey);
    }
}

TEST(ColorRuleParse, ParseListsSaysWhetherAUsedListHasLines) {
    const struct {
        const char* name;
        TKeyDrawingType type;
        // Several cases also fill lists that their type does not use, to show that those lists do
        // not affect the answer. What counts is the number of lines and not their content: a range
        // list holding one empty line gives true.
        std::vector<std::string> keywords, ranges, tails;
        bool has;
    } cases[] = {
        {"nothing", dtKeyShow, {}, {}, {}, false},
        {"keywords of a keyword rule", dtKeyShow, {"A"}, {}, {}, true},
        {"a line of blanks counts", dtKeyShow, {"  "}, {}, {}, true},
        {"ranges always count", dtKeyShow, {}, {"a;b"}, {}, true},
        {"tails of a keyword rule do not", dtKeyShow, {}, {}, {"T"}, false},
        {"keywords of a range rule do not", dtBeginEnd, {"A"}, {}, {"T"}, false},
        {"ranges of a range rule", dtBeginEnd, {}, {""}, {}, true},
        {"tails of a tail rule", dtBeginLineEnd, {"A"}, {}, {"T"}, true},
        {"event rule with ranges", dtEventDraw, {"A"}, {"x"}, {"T"}, true},
        {"event rule without", dtEventDraw, {"A"}, {}, {"T"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TColorRule rule;
        rule.KeyDrawingType = c.type;
        rule.keywordLines() = c.keywords;
        rule.begEndLines() = c.ranges;
        rule.lineEndLines() = c.tails;
        EXPECT_EQ(rule.ParseLists(), c.has);
        EXPECT_NE(rule.Ranges(), nullptr);  // the range list is parsed whatever the type
    }
}

TEST(ColorRuleParse, ParseListsCompilesKeywordsOnlyForAKeywordRule) {
    TColorRule rule;
    rule.keywordLines() = {"abc"};
    rule.KeyDrawingType = dtBeginEnd;
    rule.ParseLists();
    // The empty string means that no compile took place; compiling an empty list would have left
    // "*".
    EXPECT_EQ(rule.KeyString(), "");
    rule.KeyDrawingType = dtKeyShow;
    rule.ParseLists();
    EXPECT_EQ(keywordsOf(rule), (std::vector<KeyWithColor>{{"ABC", clRed}}));
}

TEST(ColorRuleParse, RulesWithLinesAreParsedOnEverySecondCall) {
    TDrawRules rules;
    TColorRule& first = rules.Add();
    first.KeyDrawingType = dtKeyShow;
    // Lines loaded directly, as with the form: only a parse compiles them.
    const struct {
        const char* lineBefore;
        const char* compiledAfter;
    } calls[] = {
        {"one", "ONE"}, {"two", "ONE"}, {"three", "THREE"}, {"four", "THREE"}, {"five", "FIVE"},
    };
    int n = 0;
    for (const auto& c : calls) {
        // Counts up inside the trace, so a failure names the call. Calls 1, 3 and 5 parse; calls 2
        // and 4 leave the previous result standing.
        SCOPED_TRACE(++n);
        first.keywordLines() = {c.lineBefore};
        rules.ParseRules();
        EXPECT_EQ(keywordsOf(first), (std::vector<KeyWithColor>{{c.compiledAfter, clRed}}));
    }
}

TEST(ColorRuleParse, RulesWithoutLinesAreParsedOnEveryCall) {
    TDrawRules rules;
    TColorRule& rule = rules.Add();
    rule.KeyDrawingType = dtKeyShow;
    // Four calls cover both the odd ones and the even ones, which a rule with lines would have
    // skipped.
    for (int call = 1; call <= 4; ++call) {
        SCOPED_TRACE(call);
        // Compiled through the setter, then the lines dropped: a parse empties it.
        rule.setKeywords({"stale"});
        rule.keywordLines().clear();
        rules.ParseRules();
        EXPECT_EQ(rule.KeyString(), "*");
    }
}

TEST(ColorRuleParse, EveryRuleIsParsedEnabledOrNot) {
    TDrawRules rules;
    // The references are used after further Add calls, so Add must leave the existing rules at
    // their addresses.
    TColorRule& a = rules.Add();
    TColorRule& b = rules.Add();
    TColorRule& c = rules.Add();
    for (TColorRule* r : {&a, &b, &c}) r->KeyDrawingType = dtKeyShow;
    a.keywordLines() = {"a"};  // has lines: the others must still be parsed
    b.keywordLines() = {"b"};
    b.Enabled = false;
    c.lineEndLines() = {"c"};
    c.KeyDrawingType = dtBeginLineEnd;
    // Each rule's parse has to run whatever the earlier ones returned. Joining the results with a
    // short-circuiting "or" would stop at the first rule with lines and leave b and c unparsed.
    rules.ParseRules();
    EXPECT_EQ(keywordsOf(a), (std::vector<KeyWithColor>{{"A", clRed}}));
    EXPECT_EQ(keywordsOf(b), (std::vector<KeyWithColor>{{"B", clRed}}));
    EXPECT_EQ(usedEntries(c), (std::vector<RangeEntry>{{"c", "", clRed}}));
}

TEST(ColorRuleParse, DefaultColourChangeWaitsForTheNextParse) {
    TColorRule rule;
    rule.KeyDrawingType = dtBeginLineEnd;
    rule.setKeyLineEndLst({"A", "B;lime", "C"});
    rule.setKeywords({"k", "m;lime"});
    // A plain assignment that parses nothing. Compiled entries hold colours already worked out, so
    // red stays in place until the lines are read again.
    rule.DefKeyColor = clBlue;
    EXPECT_EQ(usedEntries(rule),
              (std::vector<RangeEntry>{{"A", "", clRed}, {"B", "", clLime}, {"C", "", clRed}}));
    EXPECT_EQ(keywordsOf(rule), (std::vector<KeyWithColor>{{"K", clRed}, {"M", clLime}}));
    // For a line-tail rule this renews the tails but not the keywords.
    rule.ParseLists();
    EXPECT_EQ(usedEntries(rule),
              (std::vector<RangeEntry>{{"A", "", clBlue}, {"B", "", clLime}, {"C", "", clBlue}}));
    // The switch is needed because ParseLists compiles keywords for a keyword rule and not for a
    // line-tail rule.
    rule.KeyDrawingType = dtKeyShow;
    rule.ParseLists();
    EXPECT_EQ(keywordsOf(rule), (std::vector<KeyWithColor>{{"K", clBlue}, {"M", clLime}}));
}

TEST(ColorRuleParse, KeyCaseChangeReachesKeywordsOnlyAtTheNextParse) {
    TColorRule rule;
    rule.KeyDrawingType = dtKeyShow;
    rule.setKeywords({"Err"});
    rule.KeyCase = true;
    EXPECT_EQ(keywordsOf(rule).at(0).key, "ERR");
    // The parse starts from the stored line "Err" and not from the compiled "ERR", which is why
    // the original case can come back.
    rule.ParseLists();
    EXPECT_EQ(keywordsOf(rule).at(0).key, "Err");
}

// --- setters and Assign ------------------------------------------------------

TEST(ColorRuleAssign, CopiesSettingsAndParsesListsWithThem) {
    TDrawRules rules;
    TColorRule& source = rules.Add();
    source.ZOrder = 9;
    source.IntChar = "src";
    source.KeyMaxHeight = 4;
    source.KeyDrawingType = dtBeginLineEnd;
    source.KeyCase = true;
    source.Enabled = false;
    source.PartWord = true;
    source.DefKeyColor = clGreen;
    source.KeySelColor = clAqua;
    source.KeyBrushColor = clSilver;
    // Filled without a parse, so the compiled results found in the target must come from the work
    // Assign does there.
    source.keywordLines() = {"Err", "Warn;navy"};
    source.begEndLines() = {"<:;:>"};
    source.lineEndLines() = {"NOTE:"};

    TColorRule& target = rules.Add();
    // IntChar and KeySelColor are the two settings here that Assign leaves alone. The target gets
    // values of its own first, so that an unwanted copy would show.
    target.IntChar = "own";
    target.KeySelColor = clPurple;
    // Settings must be copied before the lists are set: the setters parse at once, and with the
    // target's old settings "Err" would come out as "ERR" in red.
    target.Assign(source);

    EXPECT_EQ(target.ZOrder, 9);
    EXPECT_EQ(target.KeyMaxHeight, 4);
    EXPECT_EQ(target.KeyDrawingType, dtBeginLineEnd);
    EXPECT_TRUE(target.KeyCase);
    EXPECT_FALSE(target.Enabled);
    EXPECT_TRUE(target.PartWord);
    EXPECT_EQ(target.DefKeyColor, clGreen);
    EXPECT_EQ(target.KeyBrushColor, clSilver);
    EXPECT_EQ(target.IntChar, "own");
    EXPECT_EQ(target.KeySelColor, clPurple);

    EXPECT_EQ(target.Keywords(), source.Keywords());
    EXPECT_EQ(target.KeyBegEndLst(), source.KeyBegEndLst());
    EXPECT_EQ(target.KeyLineEndLst(), source.KeyLineEndLst());
    // The keywords took the copied case and default colour.
    EXPECT_EQ(keywordsOf(target), (std::vector<KeyWithColor>{{"Err", clGreen}, {"Warn", clNavy}}));
    // KeyBegEndLst is written last, so its entries are in the table although
    // the drawing type uses the tails; the next parse puts the tails back.
    EXPECT_EQ(usedEntries(target), (std::vector<RangeEntry>{{"<:", ":>", clGreen}}));
    target.ParseLists();
    EXPECT_EQ(usedEntries(target), (std::vector<RangeEntry>{{"NOTE:", "", clGreen}}));

    // The lists are copies, not shared.
    source.keywordLines().push_back("more");
    EXPECT_EQ(target.Keywords().size(), 2u);
}

TEST(ColorRuleAssign, LineTailsAreParsedWithTheCopiedDefaultColour) {
    TColorRule source;
    source.DefKeyColor = clOlive;
    source.lineEndLines() = {"T"};
    TColorRule target;
    target.Assign(source);
    // Set after Assign, which copies the drawing type and would overwrite it.
    target.KeyDrawingType = dtBeginLineEnd;
    // Needed to bring the tails into the table, since Assign writes the range list last and the
    // source's is empty.
    target.ParseLists();
    EXPECT_EQ(usedEntries(target), (std::vector<RangeEntry>{{"T", "", clOlive}}));
}

TEST(ColorRuleAssign, SettingAListFromItselfKeepsIt) {
    TColorRule rule;
    rule.keywordLines() = {"abc;blue"};
    rule.begEndLines() = {"a;b"};
    rule.lineEndLines() = {"t"};
    // The argument may be the rule's own stored list, so a setter that cleared its list before
    // copying would lose the lines.
    rule.setKeywords(rule.Keywords());
    rule.setKeyLineEndLst(rule.KeyLineEndLst());
    // Runs after the tail setter so that the shared table ends up with the range entry checked
    // below.
    rule.setKeyBegEndLst(rule.KeyBegEndLst());
    EXPECT_EQ(rule.Keywords(), (std::vector<std::string>{"abc;blue"}));
    EXPECT_EQ(rule.KeyLineEndLst(), (std::vector<std::string>{"t"}));
    EXPECT_EQ(keywordsOf(rule), (std::vector<KeyWithColor>{{"ABC", clBlue}}));
    EXPECT_EQ(usedEntries(rule), (std::vector<RangeEntry>{{"a", "b", clRed}}));
    rule.Assign(rule);
    EXPECT_EQ(rule.Keywords(), (std::vector<std::string>{"abc;blue"}));
}

TEST(ColorRuleAssign, NewRuleScansAsItsDefaultsSay) {
    // A new rule is an enabled range rule of priority 0 that draws in red,
    // whose keywords, once it is made a keyword rule, match whole words in
    // any case.
    TColorRule rule;
    EXPECT_TRUE(rule.Enabled);
    EXPECT_EQ(rule.KeyMaxHeight, 1);
    TScanState state;
    TKeyDescrList list;
    const std::string text = "[a] err ERR xerr";
    rule.setKeyBegEndLst({"[;]"});
    int n = rule.FindKeys(state, 0, text.data(), text.data(), int(text.size()), list);
    ASSERT_EQ(n, 1);
    // EndPos is the position of the last character, not one past it: "[a]" covers 0 to 2.
    EXPECT_EQ((std::vector<std::int64_t>{list[0].StartPos, list[0].EndPos, list[0].KeyPriority}),
              (std::vector<std::int64_t>{0, 2, 0}));
    EXPECT_EQ(list[0].KeyColor, clRed);

    TColorRule words;
    words.KeyDrawingType = dtKeyShow;
    words.setKeywords({"Err"});
    // "err" starts at 4 and "ERR" at 8. The one inside "xerr" at 13 is not reported, because the
    // match must be a whole word.
    n = words.FindKeys(state, 0, text.data(), text.data(), int(text.size()), list);
    ASSERT_EQ(n, 2);
    EXPECT_EQ((std::vector<std::int64_t>{list[0].StartPos, list[1].StartPos}),
              (std::vector<std::int64_t>{4, 8}));
    EXPECT_EQ(list[0].KeyColor, clRed);
}

// --- the choices left open ---------------------------------------------------

TEST(ColorRuleChoices, KeywordWithAStarIsLeftOutAndTakesNoIndex) {
    TColorRule rule;
    // The star delimits keys in the compiled string, so a key containing one would break its form.
    // The skipped lines do not reserve their colours either: red appears first in "A*B;red" but
    // gets index 2, after blue.
    rule.setKeywords({"A*B;red", "*", "**;lime", "C;blue", "D;red"});
    EXPECT_EQ(decode(rule.KeyString()), (std::vector<CompiledKey>{{"C", 1}, {"D", 2}}));
    EXPECT_EQ(rule.ColorTable()[0], clBlue);
    EXPECT_EQ(rule.ColorTable()[1], clRed);
}

TEST(ColorRuleChoices, FortySecondColourSharesTheNearestIndex) {
    // 41 reds of 0, 6, ..., 240: the table is full.
    std::vector<std::string> lines;
    for (int i = 0; i < 41; ++i) lines.push_back("K" + std::to_string(i) + ";" + hex6(i * 6 << 16));
    const struct {
        unsigned red;
        int expectedIndex;
    } extras[] = {
        {125, 22},  // nearest 126
        {255, 41},  // nearest 240
        {1, 1},     // nearest 0
        {6, 2},     // present already: its own index
    };
    for (const auto& e : extras) {
        SCOPED_TRACE(e.red);
        // For red 125 the neighbours are 120 at index 21 and 126 at index 22, at distances 5 and
        // 1, so 22 is shared. AFTER repeats a colour already in the table and must still find its
        // own index, 41.
        std::vector<std::string> all = lines;
        all.push_back("EXTRA;" + hex6(e.red << 16));
        all.push_back("AFTER;" + hex6(240 << 16));
        TColorRule rule;
        rule.setKeywords(all);
        std::vector<CompiledKey> keys = decode(rule.KeyString());
        ASSERT_EQ(keys.size(), 43u);
        EXPECT_EQ(keys[41], (CompiledKey{"EXTRA", e.expectedIndex}));
        EXPECT_EQ(keys[42], (CompiledKey{"AFTER", 41}));
        // The last slot keeps its colour; the extra one must not overwrite it.
        EXPECT_EQ(rule.ColorTable()[40], TColor(240));
    }
}

TEST(ColorRuleChoices, LongKeywordIsCompiledWhole) {
    // Far longer than the six characters at which range and tail keys are cut; keywords have no
    // such cut at this length.
    const std::string key(200, 'K');
    TColorRule rule;
    rule.setKeywords({key + ";navy"});
    EXPECT_EQ(keywordsOf(rule), (std::vector<KeyWithColor>{{key, clNavy}}));
}

// --- bad input ---------------------------------------------------------------

TEST(ColorRuleBadInput, OddListsParseWithoutHarm) {
    std::vector<std::string> many;
    // The products stay below 0x1000000, so the mask in hex6 changes nothing and all 5000 colours
    // differ, far more than the table can hold.
    for (int i = 0; i < 5000; ++i) many.push_back("key" + std::to_string(i) + ";" + hex6(i * 977));
    std::string control;
    // Starts at 0, so the string begins with a NUL byte and must be built and passed by length.
    for (int c = 0; c < 32; ++c) control += char(c);
    // The s suffix keeps the bytes after a NUL; a plain literal would end at the first one.
    const std::vector<std::vector<std::string>> lists = {
        many,
        {control, control + ";" + control, ";" + control, control + ";red"},
        {"a\0b;red"s, "\0;\0;\0"s, "\0"s, ";\0"s},
        {std::string(100000, ';'), std::string(100000, 'x'), std::string(100000, '*')},
        {},
    };
    for (std::size_t i = 0; i < lists.size(); ++i) {
        SCOPED_TRACE(i);
        TColorRule rule;
        rule.setKeywords(lists[i]);
        rule.setKeyBegEndLst(lists[i]);
        rule.setKeyLineEndLst(lists[i]);
        // decode fails the test by itself on a malformed string, so this loop also checks that the
        // keyword made of stars did not get in.
        for (const CompiledKey& k : decode(rule.KeyString())) {
            EXPECT_GE(k.index, 1);
            EXPECT_LE(k.index, TColorRule::kColorTableSize);
        }
        // Goes through the whole table instead of stopping at the first empty entry, since later
        // lines keep their slots.
        for (int e = 0; e < TColorRule::kRangeCount; ++e) {
            EXPECT_LE(rule.Ranges()[e].BegKey.size(), TRangeKey::kKeyLength);
            EXPECT_LE(rule.Ranges()[e].EndKey.size(), TRangeKey::kKeyLength);
        }
    }
}

TEST(ColorRuleBadInput, KeywordsKeepNulAndControlBytes) {
    TColorRule rule;
    // Upper-casing touches the letters and leaves the NUL and control bytes as they are, without
    // shortening the key.
    rule.setKeywords({"a\0b;red"s, "\x01\x02x;blue"s});
    EXPECT_EQ(keywordsOf(rule),
              (std::vector<KeyWithColor>{{"A\0B"s, clRed}, {"\x01\x02X"s, clBlue}}));
}

namespace {

TEST(ColorRuleSettings, HotSpotDefaultsAndCopy) {
    THotSpot h;
    EXPECT_EQ(h.BeginChar, char(30));
    EXPECT_EQ(h.EndChar, char(31));
    EXPECT_EQ(h.Color, TColor(0xFF0000));
    EXPECT_EQ(h.MarkerColor, TColor(0x80000005));
    EXPECT_FALSE(h.Active);
    EXPECT_TRUE(h.Underlined);
    // Each value set below differs from the default checked above, so a field that Assign missed
    // would show.
    THotSpot other;
    other.BeginChar = '[';
    other.EndChar = ']';
    other.Color = clRed;
    other.MarkerColor = clBlack;
    other.Active = true;
    other.Underlined = false;
    h.Assign(other);
    EXPECT_EQ(h.BeginChar, '[');
    EXPECT_EQ(h.EndChar, ']');
    EXPECT_EQ(h.Color, clRed);
    EXPECT_EQ(h.MarkerColor, clBlack);
    EXPECT_TRUE(h.Active);
    EXPECT_FALSE(h.Underlined);
}

TEST(ColorRuleSettings, ColorLimMaxSizesTheArrayThatOnDrawFills) {
    TScanState state;
    TColorRule rule;
    rule.KeyDrawingType = dtEventDraw;
    // 99 marks that the event was not raised; none of the limits tried equals it.
    std::size_t offered = 99;
    // Records the size of the array it is offered and adds no entries of its own.
    state.OnDraw = [&](TColorRule*, const char*, std::span<TKeyDescr> a, int&) {
        offered = a.size();
    };
    TKeyDescrList list;
    const char* text = "abc";
    const struct {
        int limMax;
        std::size_t offered;  // 99: the event is not raised
    } cases[] = {{0, 99}, {8, 8}, {8, 8}, {3, 3}, {-3, 99}};
    // The state is shared by all cases, so the buffer has to follow the limit from 0 up to 8, down
    // to 3 and back to nothing. The repeated 8 shows that an unchanged limit still offers a full
    // array.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limMax);
        state.setColorLimMax(c.limMax);
        // Without this reset, a case that raises no event would show the size left by the case
        // before.
        offered = 99;
        rule.FindKeys(state, 0, text, text, 3, list);
        // The limit reads back as it was set, even -3, although zero and negative limits give an
        // empty buffer and no event.
        EXPECT_EQ(state.ColorLimMax(), c.limMax);
        EXPECT_EQ(state.DrawBuf().size(), c.offered == 99 ? 0u : c.offered);
        EXPECT_EQ(offered, c.offered);
    }
}

}  // namespace
