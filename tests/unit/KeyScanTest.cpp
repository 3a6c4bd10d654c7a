// The key scan: keywords, ranges, line tails and OnDraw keys turned into
// descriptors in the owner's pool, bounded by the cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "colorlog/DrawRules.h"
#include "colorlog/KeyDescr.h"
#include "colorlog/ScanState.h"

using namespace std::string_literals;

namespace {

// Both ends are inclusive byte offsets from the start of the text, also when the scan begins
// further in. A three-letter word at the front is {0,2} and a single character at offset 4 is
// {4,4}.
struct Span {
    std::int64_t start;
    std::int64_t end;
    bool operator==(const Span&) const = default;
};

// gtest uses this operator to print a mismatch; without it a failed comparison would show the
// struct as raw bytes.
std::ostream& operator<<(std::ostream& os, const Span& s) {
    return os << "{" << s.start << "," << s.end << "}";
}

// The descriptor fields that a test compares together. The event flag tells the scans apart: the
// expected keyword hits carry true, while ranges, line tails and OnDraw records carry false.
struct Found {
    std::int64_t start;
    std::int64_t end;
    TColor color;
    int priority;
    bool event;
    bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Found& f) {
    // std::hex stays set on a stream, so std::dec has to follow the colour or the priority would
    // be printed in hex as well.
    return os << "{" << f.start << "," << f.end << ", 0x" << std::hex << f.color << std::dec
              << ", prio " << f.priority << (f.event ? ", event}" : "}");
}

// Rules in a collection, the scan state they fill and the pool the scans
// write into.
class Scanner {
public:
    // Keeps the covered range, the OnDraw handler and the array size from one scan to the next.
    // Tests that scan twice with one Scanner therefore see the covered range add up.
    TScanState state;
    TDrawRules rules;
    // Records are addressed by index. A scan takes the index to write at and returns the one after
    // its last hit, which the next rule is then given as its start.
    TKeyDescrList list;

    // KeyCase has to be set before setKeywords, because the parse inside that call decides from it
    // whether the keywords are upper-cased. Tests keep the returned reference while they add a
    // second rule, so Add must leave earlier rules where they are.
    TColorRule& keywordRule(const std::vector<std::string>& lines, bool keyCase = false,
                            bool partWord = false) {
        TColorRule& r = rules.Add();
        r.KeyDrawingType = dtKeyShow;
        r.KeyCase = keyCase;
        r.PartWord = partWord;
        r.setKeywords(lines);
        return r;
    }
    // A line reads begin;end;colour. The colour may be left out, and the expected descriptors are
    // then red. Blanks around the keys belong to the keys.
    TColorRule& rangeRule(const std::vector<std::string>& lines) {
        TColorRule& r = rules.Add();
        r.KeyDrawingType = dtBeginEnd;
        r.setKeyBegEndLst(lines);
        return r;
    }
    // A line reads key;colour, with red when no colour is given. There is no end key, since the
    // line end or the cut closes the run.
    TColorRule& tailRule(const std::vector<std::string>& lines) {
        TColorRule& r = rules.Add();
        r.KeyDrawingType = dtBeginLineEnd;
        r.setKeyLineEndLst(lines);
        return r;
    }

    // Scans text[from, limit) (to the end when limit is negative); the
    // string's own NUL stands at the cut when limit is the whole text.
    int scan(TColorRule& rule, const std::string& text, int from = 0, int limit = -1,
             int index = 0) {
        // The limit counts from the start of the text and not from the starting offset: scanning
        // the 8 bytes of "[a]\r\n[b]" from 5 uses limit 8, which leaves three bytes to search.
        if (limit < 0) limit = int(text.size());
        return rule.FindKeys(state, index, text.data(), text.data() + from, limit, list);
    }

    // The arguments are pool indexes, half open, not text offsets. Call it only with indexes below
    // the list's count: a scan that finds nothing returns the index it was given, which may lie
    // past the end of an empty pool.
    std::vector<Span> spans(int from, int to) const {
        std::vector<Span> out;
        for (int i = from; i < to; ++i) out.push_back({list[i].StartPos, list[i].EndPos});
        return out;
    }
    std::vector<Found> found(int from, int to) const {
        std::vector<Found> out;
        for (int i = from; i < to; ++i) {
            const TKeyDescr& d = list[i];
            out.push_back({d.StartPos, d.EndPos, d.KeyColor, d.KeyPriority, d.KeyEvent});
        }
        return out;
    }
};

}  // namespace

// --- keywords ----------------------------------------------------------------

TEST(KeyScanKeywords, FindsWordsCaseAndOccurrences) {
    // The rows pin down what a word is. Letters are A to Z, a to z and the at sign; digits,
    // underscore and bytes above 127 count as boundaries. The search resumes behind a whole
    // occurrence even if it was rejected: in "BA A A" the key "A A" at 1 to 3 fails because of the
    // B, and the valid one at 3 to 5 is skipped with it.
    const struct {
        const char* name;
        std::vector<std::string> keywords;
        bool keyCase;
        bool partWord;
        std::string text;
        int from;
        std::vector<Span> expected;
    } cases[] = {
        {"inside a longer word", {"ERR"}, false, false, "ERROR", 0, {}},
        {"letter after", {"ERR"}, false, false, "ERRx", 0, {}},
        {"at sign before is a letter", {"ERR"}, false, false, "@ERR", 0, {}},
        {"at sign after is a letter", {"ERR"}, false, false, "ERR@", 0, {}},
        {"letter before", {"ERR"}, false, false, "xERR ERR", 0, {{5, 7}}},
        {"colon after", {"ERR"}, false, false, "ERR:", 0, {{0, 2}}},
        {"digit before", {"ERR"}, false, false, "1ERR", 0, {{1, 3}}},
        {"underscore before", {"ERR"}, false, false, "_ERR", 0, {{1, 3}}},
        {"digit and underscore after", {"ERR"}, false, false, "ERR_ ERR1", 0, {{0, 2}, {5, 7}}},
        {"neighbours of the letter codes",
         {"ERR"},
         false,
         false,
         "?ERR[ `ERR{",
         0,
         {{1, 3}, {7, 9}}},
        {"bytes above 127 are not letters",
         {"ERR"},
         false,
         false,
         "\xc3\xa9"
         "ERR\xe9",
         0,
         {{2, 4}}},
        {"first char of the text", {"ERR"}, false, false, "ERR", 0, {{0, 2}}},
        {"without case",
         {"Err"},
         false,
         false,
         "err ERR eRr Err",
         0,
         {{0, 2}, {4, 6}, {8, 10}, {12, 14}}},
        {"with case", {"Err"}, true, false, "err ERR eRr Err", 0, {{12, 14}}},
        {"non-letters match as written",
         {"a-b;"},
         false,
         false,
         "A-B a-b a_b",
         0,
         {{0, 2}, {4, 6}}},
        {"part words", {"ERR"}, false, true, "ERROR xERRx @ERR", 0, {{0, 2}, {7, 9}, {13, 15}}},
        {"AA in AAAA", {"AA"}, false, true, "AAAA", 0, {{0, 1}, {2, 3}}},
        {"AA in AAA", {"AA"}, false, true, "AAA", 0, {{0, 1}}},
        {"whole-word AA in AAAA", {"AA"}, false, false, "AAAA", 0, {}},
        {"a failed occurrence hides one inside it", {"A A"}, false, false, "BA A A", 0, {}},
        {"ERROR then ERR", {"ERROR", "ERR"}, false, true, "ERROR", 0, {{0, 4}, {0, 2}}},
        {"grouped by keyword in list order",
         {"B", "A"},
         false,
         false,
         "A B A B",
         0,
         {{2, 2}, {6, 6}, {0, 0}, {4, 4}}},
        {"blanks are part of the keyword", {"ERR ;red"}, false, false, "ERR , ERR", 0, {{0, 3}}},
        {"with case, the char before FromPos counts", {"ERR"}, true, false, "aERR", 1, {}},
        {"without case, the copy starts at FromPos", {"ERR"}, false, false, "aERR", 1, {{1, 3}}},
        {"with case, line feed before FromPos", {"ERR"}, true, false, "x\r\nERR", 3, {{3, 5}}},
        {"nothing before FromPos is searched", {"ERR"}, false, false, "ERR\r\nERR", 5, {{5, 7}}},
        {"empty keyword list", {}, false, true, "anything", 0, {}},
        {"only skipped lines", {" ", " ;red"}, false, true, "  ", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Scanner per row starts with an empty pool, so the indexes from 0 up to the
        // returned one hold this row's hits and nothing else.
        Scanner s;
        TColorRule& rule = s.keywordRule(c.keywords, c.keyCase, c.partWord);
        int next = s.scan(rule, c.text, c.from);
        EXPECT_EQ(s.spans(0, next), c.expected);
    }
}

TEST(KeyScanKeywords, DescriptorsCarryColourPriorityAndEvent) {
    Scanner s;
    TColorRule& rule = s.keywordRule({"ERR;red", "WARN;olive", "NOTE"});
    // Set after the keywords were parsed and still found in the descriptors, so the priority is
    // read during the scan. The key colour behaves the other way round and is settled at the
    // parse.
    rule.ZOrder = 5;
    rule.DefKeyColor = clBlue;  // too late: NOTE was compiled red
    int next = s.scan(rule, "NOTE WARN ERR");
    // Hits come keyword by keyword in list order, not by position: ERR at 10 is first and NOTE at
    // 0 is last. Code that needs them in text order has to sort them.
    EXPECT_EQ(s.found(0, next),
              (std::vector<Found>{
                  {10, 12, clRed, 5, true}, {5, 8, clOlive, 5, true}, {0, 3, clRed, 5, true}}));
}

TEST(KeyScanKeywords, KeyCaseIsReadAtTheScanKeywordsAtTheParse) {
    const struct {
        bool compiledWith;
        bool scannedWith;
        std::vector<Span> expected;
    } cases[] = {
        // Upper-cased keyword against the text as written.
        {false, true, {{4, 6}}},
        // Keyword as written against the upper-cased copy: it can never match.
        {true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.compiledWith);
        Scanner s;
        TColorRule& rule = s.keywordRule({"Err"}, c.compiledWith);
        // Changing the flag alone leaves the stored keyword as the parse made it. Anyone who
        // switches KeyCase later has to set the keywords again, or the keyword and the text are
        // compared in different forms.
        rule.KeyCase = c.scannedWith;
        int next = s.scan(rule, "err ERR Err");
        EXPECT_EQ(s.spans(0, next), c.expected);
    }
}

TEST(KeyScanKeywords, NeverCompiledListFindsNothing) {
    Scanner s;
    TColorRule& rule = s.rules.Add();
    rule.KeyDrawingType = dtKeyShow;
    // keywordLines() gives access to the source lines without parsing them, whereas setKeywords
    // loads and parses in one step.
    rule.keywordLines() = {"ERR"};  // loaded, not yet parsed
    // With nothing found, the start index comes back as given, even though 3 lies past the end of
    // the empty pool, and no record is appended.
    EXPECT_EQ(s.scan(rule, "ERR", 0, -1, 3), 3);
    EXPECT_EQ(s.list.Count(), 0);
}

TEST(KeyScanKeywords, UpperCaseCopyServesShorterAndLongerScans) {
    Scanner s;
    // The rule is shared by the four scans on purpose, so that the upper-cased text is built again
    // over a longer or shorter one. In the third scan "X ABC" replaces a long run of X; if the old
    // tail still counted, ABC would be followed by a letter and fail the word test.
    TColorRule& rule = s.keywordRule({"abc"});
    const std::string long1 = std::string(5000, 'x') + " abc";
    const struct {
        std::string text;
        std::vector<Span> expected;
    } scans[] = {
        {"abc", {{0, 2}}},
        {long1, {{5001, 5003}}},
        {"x abc", {{2, 4}}},  // a short scan after a long one: no leftovers
        {"ab", {}},
    };
    for (const auto& c : scans) {
        int next = s.scan(rule, c.text);
        EXPECT_EQ(s.spans(0, next), c.expected) << c.text.substr(0, 10);
    }
}

// --- ranges ------------------------------------------------------------------

TEST(KeyScanRanges, FindsBeginEndRanges) {
    const struct {
        const char* name;
        std::vector<std::string> lines;
        std::string text;
        int from;
        std::vector<Found> expected;
    } cases[] = {
        {"over several lines",
         {"<:;:>"},
         "a <: one\r\ntwo\r\n :> b",
         0,
         {{2, 17, clRed, 0, false}}},
        {"end key overlapping the begin key", {"/*;*/;teal"}, "/*/", 0, {{0, 2, clTeal, 0, false}}},
        {"several ranges",
         {"/*;*/"},
         "a /* b */ c /*/ d",
         0,
         {{2, 8, clRed, 0, false}, {12, 14, clRed, 0, false}}},
        {"the next begin may start in the end key",
         {"/*;*/"},
         "/*/*/",
         0,
         {{0, 2, clRed, 0, false}, {2, 4, clRed, 0, false}}},
        {"earliest begin wins", {"b;c;red", "a;c;blue"}, "a b c", 0, {{0, 4, clBlue, 0, false}}},
        {"< before <: wins at <:",
         {"<;>;red", "<:;:>;blue"},
         "x <:y:> z",
         0,
         {{2, 6, clRed, 0, false}}},
        {"<: before < wins at <:",
         {"<:;:>;blue", "<;>;red"},
         "x <:y:> z",
         0,
         {{2, 6, clBlue, 0, false}}},
        {"entries take turns",
         {"<;>;red", "[;];blue"},
         "[a] <b> [c]",
         0,
         {{0, 2, clBlue, 0, false}, {4, 6, clRed, 0, false}, {8, 10, clBlue, 0, false}}},
        {"case as written", {"<A;A>"}, "<a a> <A A>", 0, {{6, 10, clRed, 0, false}}},
        {"blanks kept", {" x ; y "}, "a x b y c", 0, {{1, 7, clRed, 0, false}}},
        {"from FromPos on", {"[;]"}, "[a]\r\n[b]", 5, {{5, 7, clRed, 0, false}}},
        {"an empty entry ends the table",
         {"[;]", "abc", "<;>"},
         "<a> [b]",
         0,
         {{4, 6, clRed, 0, false}}},
        {"empty text", {"[;]"}, "", 0, {}},
        {"no lines", {}, "[a]", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scanner s;
        TColorRule& rule = s.rangeRule(c.lines);
        int next = s.scan(rule, c.text, c.from);
        EXPECT_EQ(s.found(0, next), c.expected);
        // A null pointer means that no range was left open by the scan.
        EXPECT_EQ(rule.OpenRangeAt(), nullptr);
    }
}

TEST(KeyScanRanges, FortyFirstLineIsNotSearched) {
    std::vector<std::string> lines;
    // These lines fill the 40 places of the range table, so the bracket pair added next has no
    // effect although "[x]" stands first in the text. The expected {4,8} runs from the b at 4 to
    // the e at 8.
    for (int i = 0; i < 40; ++i) lines.push_back("b" + std::to_string(i) + ";e");
    lines.push_back("[;]");
    Scanner s;
    TColorRule& rule = s.rangeRule(lines);
    int next = s.scan(rule, "[x] b39 e");
    EXPECT_EQ(s.spans(0, next), (std::vector<Span>{{4, 8}}));
}

// A record is taken when the begin key is found and given back when the end key does not come. In
// "a [b] c [d" the first range fills record 0, the bracket at 8 takes record 1 and frees it again,
// and the scan returns 1 with two records in the pool.
TEST(KeyScanRanges, UnterminatedRangeEndsTheScanAndFreesItsRecord) {
    const struct {
        const char* name;
        std::vector<std::string> lines;
        std::string text;
        std::vector<Span> expected;
        int openAt;
    } cases[] = {
        {"end key never comes", {"[;]"}, "a [b] c [d", {{2, 4}}, 8},
        {"later begin keys are not searched", {"[;]", "{;}"}, "[a {c} [b", {}, 0},
        {"empty end key", {"a;"}, "a b", {}, 0},
        {"end key beyond the cut", {"<:;:>"}, "x <: one\r\ntwo", {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scanner s;
        TColorRule& rule = s.rangeRule(c.lines);
        rule.ZOrder = 7;
        const int first = 4;
        int next = s.scan(rule, c.text, 0, -1, first);
        // The index past the end became the first appended record's.
        ASSERT_EQ(next, int(c.expected.size()));
        EXPECT_EQ(s.spans(0, next), c.expected);
        // An ASSERT leaves the test at once, which protects the list[next] reads below from an
        // index outside the pool.
        ASSERT_EQ(s.list.Count(), next + 1);
        EXPECT_EQ(s.list[next].StartPos, TKeyDescr::kFree);
        // Freeing marks the record through its start position and leaves the other fields as
        // written, so the rule's priority can still be read there. Code that walks the pool has to
        // test StartPos before it uses the rest.
        EXPECT_EQ(s.list[next].KeyPriority, 7);
        ASSERT_NE(rule.OpenRangeAt(), nullptr);
        // OpenRangeAt points into the scanned text itself, so the offset comes from a subtraction,
        // and the pointer is of use only as long as that text lives.
        EXPECT_EQ(rule.OpenRangeAt() - c.text.data(), c.openAt);
    }
}

TEST(KeyScanRanges, NoRangeTableFindsNothing) {
    Scanner s;
    TColorRule& rule = s.rules.Add();
    rule.begEndLines() = {"[;]"};  // loaded, never parsed
    EXPECT_EQ(s.scan(rule, "[a]", 0, -1, 2), 2);
    EXPECT_EQ(s.list.Count(), 0);
}

// --- line tails --------------------------------------------------------------

TEST(KeyScanLineTails, RunFromTheKeyToTheLineEnd) {
    // A run goes from the key to the character before CR LF, or to the cut if no complete pair
    // comes first, so a CR that is the last byte scanned belongs to the run. The search then
    // resumes on the line feed, not behind it: in "A x\r\nB y" the key "\nB" is found at 4. A
    // second key on the same line adds nothing, because the first run already covers it.
    const struct {
        const char* name;
        std::vector<std::string> lines;
        std::string text;
        int from;
        int limit;
        std::vector<Found> expected;
    } cases[] = {
        {"stops before CR LF",
         {"ERROR:"},
         "ERROR: Can not find x\r\nnext",
         0,
         -1,
         {{0, 20, clRed, 0, false}}},
        {"two keys of one rule on one line",
         {"NOTE:", "ERROR:;blue"},
         "NOTE: a ERROR: b\r\nc",
         0,
         -1,
         {{0, 15, clRed, 0, false}}},
        {"last line runs to the cut", {"ERR"}, "foo\r\nERR z", 0, -1, {{5, 9, clRed, 0, false}}},
        {"line continuing past the cut",
         {"ERR"},
         "ERR abcdef\r\n",
         0,
         6,
         {{0, 5, clRed, 0, false}}},
        {"one per line",
         {"E;lime"},
         "E1\r\nxE2\r\nE3",
         0,
         -1,
         {{0, 1, clLime, 0, false}, {5, 6, clLime, 0, false}, {9, 10, clLime, 0, false}}},
        {"lone CR or LF is no line end", {"K"}, "K a\rb\nc\r\nd", 0, -1, {{0, 6, clRed, 0, false}}},
        {"key right before the line end",
         {"K"},
         "K\r\n\r\nK",
         0,
         -1,
         {{0, 0, clRed, 0, false}, {5, 5, clRed, 0, false}}},
        {"the ;; key",
         {";;navy"},
         "a; b\r\n;",
         0,
         -1,
         {{1, 3, clNavy, 0, false}, {6, 6, clNavy, 0, false}}},
        {"earliest key on the line wins",
         {"B;red", "A;blue"},
         "xA B\r\n",
         0,
         -1,
         {{1, 3, clBlue, 0, false}}},
        {"from FromPos on", {"K"}, "K1\r\nK2", 4, -1, {{4, 5, clRed, 0, false}}},
        {"case as written", {"Err"}, "ERR x\r\nErr y", 0, -1, {{7, 11, clRed, 0, false}}},
        {"CR at the cut is no line end", {"K"}, "K ab\r\nz", 0, 5, {{0, 4, clRed, 0, false}}},
        {"the search goes on at the line feed",
         {"A", "\nB"},
         "A x\r\nB y",
         0,
         -1,
         {{0, 2, clRed, 0, false}, {4, 7, clRed, 0, false}}},
        {"empty entry ends the table",
         {"A", "", "B"},
         "B x\r\nA y",
         0,
         -1,
         {{5, 7, clRed, 0, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scanner s;
        TColorRule& rule = s.tailRule(c.lines);
        int next = s.scan(rule, c.text, c.from, c.limit);
        EXPECT_EQ(s.found(0, next), c.expected);
    }
}

TEST(KeyScanLineTails, KeysInTwoRulesGiveOneDescriptorEach) {
    Scanner s;
    TColorRule& note = s.tailRule({"NOTE:"});
    TColorRule& error = s.tailRule({"ERROR:"});
    const std::string text = "NOTE: a ERROR: b\r\nc";
    int next = s.scan(note, text);
    next = s.scan(error, text, 0, -1, next);
    // Within one rule the first key takes the whole line, but rules do not know of each other's
    // hits. The second rule therefore adds {8,15} inside {0,15}, and the two descriptors overlap.
    EXPECT_EQ(s.spans(0, next), (std::vector<Span>{{0, 15}, {8, 15}}));
}

TEST(KeyScanLineTails, LineOpeningAnUnterminatedRangeIsColouredByATailRule) {
    Scanner s;
    TColorRule& range = s.rangeRule({"<:;:>;red"});
    TColorRule& tail = s.tailRule({"<:;blue"});
    const std::string text = "[a]\r\nx <: open\r\nmore";
    int next = s.scan(range, text);
    // The open range leaves the index at 0, so the tail rule writes into the record that was just
    // freed. It colours from the begin key at 7 to the n at 13, before the CR LF.
    EXPECT_EQ(next, 0);
    next = s.scan(tail, text, 0, -1, next);
    EXPECT_EQ(s.found(0, next), (std::vector<Found>{{7, 13, clBlue, 0, false}}));
}

// --- OnDraw ------------------------------------------------------------------

TEST(KeyScanEvent, RecordsAreOffsetFromFromPosAndTakeTheRulePriority) {
    Scanner s;
    // Sets the length of the array handed to the handler, which the size check inside the handler
    // confirms.
    s.state.setColorLimMax(4);
    TColorRule& rule = s.rules.Add();
    rule.KeyDrawingType = dtEventDraw;
    rule.ZOrder = 3;
    const std::string text = std::string(100, '.') + "abcdefghijklmnop";
    const char* seenFrom = nullptr;
    TColorRule* seenSender = nullptr;
    int calls = 0;
    // The handler writes positions relative to the pointer it receives, and the scan adds the
    // offset of FromPos: {0,4} becomes {100,104}. A priority of 0 is replaced by the rule's 3,
    // while 7 is kept. The event flag ends up false even where the handler set it to true.
    s.state.OnDraw = [&](TColorRule* sender, const char* from, std::span<TKeyDescr> a, int& count) {
        ++calls;
        seenSender = sender;
        seenFrom = from;
        // ASSERT returns from the enclosing function, here the lambda, so the fixed indexes below
        // are not written when the array is shorter than 4.
        ASSERT_EQ(a.size(), 4u);
        EXPECT_EQ(count, 0);
        for (const TKeyDescr& d : a)  // zero-filled although the last call left data
            EXPECT_EQ((Found{d.StartPos, d.EndPos, d.KeyColor, d.KeyPriority, d.KeyEvent}),
                      (Found{0, 0, 0, 0, false}));
        a[0] = {0, 4, clNavy, 0, true};
        a[1] = {10, 12, clLime, 7, true};
        a[3] = {1, 1, clRed, 1, false};  // past ItemsCount: not read
        count = 2;
    };
    // The second pass is what proves the clearing: the array still held the first pass's records
    // until the scan wiped it.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        int next = s.scan(rule, text, 100, 103);  // Limit plays no part
        EXPECT_EQ(s.found(0, next),
                  (std::vector<Found>{{100, 104, clNavy, 3, false}, {110, 112, clLime, 7, false}}));
    }
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(seenSender, &rule);
    EXPECT_EQ(seenFrom, text.data() + 100);
    EXPECT_EQ(s.state.MinPos(), 100);
    EXPECT_EQ(s.state.MaxPos(), 112);
}

// The item count is cut to the array size, so 5 items in an array of 2 give two records. A record
// that starts below 0 after the shift is still stored but does not count as covered: from 10,
// {-20,5} becomes {-10,15}, yet the covered range is {12,13}. A range of {-1,-1} means that
// nothing is covered.
TEST(KeyScanEvent, CountsAndLimitsOfTheArray) {
    const struct {
        const char* name;
        int limMax;
        bool handler;
        std::vector<Span> records;  // what the handler puts into the array
        int itemsCount;
        std::vector<Span> expected;  // FromPos is at 10
        Span covered;
    } cases[] = {
        {"more items than the array holds",
         2,
         true,
         {{0, 0}, {1, 1}},
         5,
         {{10, 10}, {11, 11}},
         {10, 11}},
        {"negative start does not widen",
         3,
         true,
         {{-20, -15}, {-20, 5}, {2, 3}},
         3,
         {{-10, -5}, {-10, 15}, {12, 13}},
         {12, 13}},
        {"no array", 0, true, {}, 1, {}, {-1, -1}},
        {"negative capacity", -5, true, {}, 1, {}, {-1, -1}},
        {"no handler", 3, false, {}, 0, {}, {-1, -1}},
        {"count left at zero", 3, true, {{0, 1}}, 0, {}, {-1, -1}},
        {"negative count", 3, true, {{0, 1}}, -1, {}, {-1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scanner s;
        s.state.setColorLimMax(c.limMax);
        TColorRule& rule = s.rules.Add();
        rule.KeyDrawingType = dtEventDraw;
        int calls = 0;
        if (c.handler)
            s.state.OnDraw = [&](TColorRule*, const char*, std::span<TKeyDescr> a, int& count) {
                ++calls;
                // Stops at the shorter of the two lengths, so the handler stays inside the array
                // while it may still report a larger count.
                for (std::size_t i = 0; i < c.records.size() && i < a.size(); ++i)
                    a[i] = {c.records[i].start, c.records[i].end, clRed, 0, false};
                count = c.itemsCount;
            };
        int next = s.scan(rule, "0123456789abcdef", 10, -1, 0);
        EXPECT_EQ(s.spans(0, next), c.expected);
        EXPECT_EQ((Span{s.state.MinPos(), s.state.MaxPos()}), c.covered);
        // With a size of 0 or less the handler is not called at all. A zero or negative count is
        // the handler's own answer, so those rows still expect one call.
        EXPECT_EQ(calls, c.handler && c.limMax > 0 ? 1 : 0);
    }
}

// --- the pool and the covered range ------------------------------------------

TEST(KeyScanPool, CoveredRangeIsWidenedThroughTheOwner) {
    // -1 stands for an end not set yet, and has to be treated apart from real offsets: a plain
    // minimum of -1 and 4 would stay at -1. The four words cover 4 to 18, so {10,12} grows on both
    // sides, {0,100} stays as it is, and {6,-1} takes 4 as its new start and 18 as its end.
    const struct {
        Span before;
        Span expected;
    } cases[] = {
        {{-1, -1}, {4, 18}},
        {{10, 12}, {4, 18}},
        {{0, 100}, {0, 100}},
        {{6, -1}, {4, 18}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.before));
        Scanner s;
        TColorRule& rule = s.keywordRule({"ERR"});
        // Skipping the call for the first row leaves the state as constructed, which tests its own
        // starting values.
        if (c.before.start >= 0) s.state.widenCoveredRange(c.before.start, c.before.end);
        s.scan(rule, "xx, ERR ERR ERR ERR");
        EXPECT_EQ((Span{s.state.MinPos(), s.state.MaxPos()}), c.expected);
    }
}

TEST(KeyScanPool, RangesAndTailsWidenTheCoveredRangeButAnOpenRangeDoesNot) {
    Scanner s;
    TColorRule& range = s.rangeRule({"[;]"});
    TColorRule& tail = s.tailRule({"K"});
    int next = s.scan(range, "ab [c] [d");
    // The bracket at 7 opens a range that does not close, so the covered range ends with the
    // closed one at 5.
    EXPECT_EQ((Span{s.state.MinPos(), s.state.MaxPos()}), (Span{3, 5}));
    s.scan(tail, "K\r\nab K cd", 0, -1, next);
    // The tails are {0,0} and {6,9}. Joined with the {3,5} left by the range scan they give {0,9},
    // since a scan widens the state and does not reset it.
    EXPECT_EQ((Span{s.state.MinPos(), s.state.MaxPos()}), (Span{0, 9}));
}

TEST(KeyScanPool, SecondRuleFollowsTheFirst) {
    const struct {
        const char* name;
        std::vector<std::string> firstRanges;
        std::vector<Span> expected;
    } cases[] = {
        {"after found ranges", {"[;]"}, {{0, 2}, {4, 6}, {1, 1}, {5, 5}}},
        {"after an unterminated range", {"<;>"}, {{1, 1}, {5, 5}}},
        {"after nothing", {"{;}"}, {{1, 1}, {5, 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scanner s;
        TColorRule& first = s.rangeRule(c.firstRanges);
        TColorRule& second = s.keywordRule({"a"});
        const std::string text = "[a] [a] <";
        int next = s.scan(first, text);
        // Passing the returned index on is what strings the rules together. After the unterminated
        // range it is 0 with one freed record in the pool, so the first keyword hit reuses that
        // record and the second is appended.
        next = s.scan(second, text, 0, -1, next);
        EXPECT_EQ(s.spans(0, next), c.expected);
        EXPECT_EQ(s.list.Count(), next);  // the freed record was taken again
    }
}

TEST(KeyScanPool, RecordsAreReusedAndTheListNeverShrinks) {
    Scanner s;
    TColorRule& rule = s.keywordRule({"x;blue"}, false, true);
    const struct {
        std::string text;
        int count;
    } paints[] = {{"xxxxx", 5}, {"xx", 5}, {"xxxxxxx", 7}, {"", 7}};
    for (const auto& p : paints) {
        SCOPED_TRACE(p.text);
        // Marks the leftovers before each paint. Without it, after "xx" the records 2 to 4 would
        // still show hits from "xxxxx", because a scan touches just the records it fills.
        s.list.markAllFree();
        int next = s.scan(rule, p.text);
        EXPECT_EQ(next, int(p.text.size()));
        // The count is the highest number of hits so far, here 5, 5, 7 and 7, so it says nothing
        // about the current paint. The returned index does.
        EXPECT_EQ(s.list.Count(), p.count);
        for (int i = next; i < s.list.Count(); ++i) EXPECT_EQ(s.list[i].StartPos, TKeyDescr::kFree);
    }
}

TEST(KeyScanPool, EveryFieldOfAReusedRecordIsWritten) {
    Scanner s;
    TColorRule& rule = s.tailRule({"K;lime"});
    rule.ZOrder = 2;
    int i = 0;
    // Plants a value in each field that differs from the expected one, so that a field the scan
    // forgot to write would show up in the comparison.
    s.list.at(i) = {99, 99, clWhite, 200, true};
    int next = s.scan(rule, "K a");
    EXPECT_EQ(s.found(0, next), (std::vector<Found>{{0, 2, clLime, 2, false}}));
}

TEST(KeyScanPool, IndexPastTheEndAppends) {
    Scanner s;
    TColorRule& rule = s.keywordRule({"a"});
    for (int k = 0; k < 3; ++k) {
        // The index goes in through a copy, which keeps the loop counter intact whatever at() does
        // to its argument.
        int i = k;
        s.list.at(i) = {TKeyDescr::kFree, 0, 0, 0, false};
    }
    // An index of 10 in a pool of 3 is brought back to the end, so the hits land in 3 and 4 and
    // the scan returns 5. The free records before that point are not searched for or filled.
    EXPECT_EQ(s.scan(rule, "a a", 0, -1, 10), 5);
    EXPECT_EQ(s.spans(3, 5), (std::vector<Span>{{0, 0}, {2, 2}}));
}

// --- the choices left open ---------------------------------------------------

TEST(KeyScanChoices, KeywordLongerThanThirtyOneCharsIsSearchedWhole) {
    const std::string key(40, 'K');
    Scanner s;
    TColorRule& rule = s.keywordRule({key, "AB*CD", "CD"}, false, true);
    const std::string text = key.substr(0, 31) + " " + key + " AB*CD";
    int next = s.scan(rule, text);
    EXPECT_EQ(s.spans(0, next), (std::vector<Span>{{32, 71}, {76, 77}}));
}

TEST(KeyScanChoices, FortySecondColourDrawsInTheNearestColour) {
    std::vector<std::string> lines;
    // 41 distinct colours use up the room for colours, so the two lines added below have to share
    // one of them. "3" is read as blue 0x03 and stored as 0x030000, with blue in the high byte.
    for (int i = 0; i < 41; ++i) lines.push_back("K" + std::to_string(i) + ";" + std::to_string(i));
    // Colour texts 0 to 40 read as hex: blues 0x00 to 0x40, not evenly spaced.
    lines.push_back("EXTRA;00003A");  // nearest: "39", blue 0x39
    lines.push_back("OTHER;FFFFFF");  // nearest: "40", the bluest
    Scanner s;
    TColorRule& rule = s.keywordRule(lines);
    int next = s.scan(rule, "K3 EXTRA OTHER");
    EXPECT_EQ(s.found(0, next), (std::vector<Found>{{0, 1, 0x030000, 0, true},
                                                    {3, 7, 0x390000, 0, true},
                                                    {9, 13, 0x400000, 0, true}}));
}

// --- bad input and the cut ---------------------------------------------------

TEST(KeyScanBadInput, NothingPastTheCutIsFound) {
    // A larger buffer cut after the visible part: whatever follows must stay unseen.
    const std::string visible = "ERR\0ERR [a\0b] K x"s;
    // The tail completes keys that begin before the cut: "x]ERR" and "x]" start at the x at 16,
    // and the range opened by K at 14 would close at 17. Reading a single byte too far would
    // change the results.
    const std::string buffer = visible + "]ERR ] \r\n";
    const int limit = int(visible.size());
    const struct {
        const char* name;
        TKeyDrawingType type;
        std::vector<std::string> lines;
        std::vector<Span> expected;
    } cases[] = {
        {"keywords, NUL an ordinary char",
         dtKeyShow,
         {"ERR", "a\0b"s, "x]ERR"},
         {{0, 2}, {4, 6}, {9, 11}}},
        {"range closed before the cut", dtBeginEnd, {"[;]"}, {{8, 12}}},
        {"range closed only past the cut", dtBeginEnd, {"K;]"}, {}},
        {"range key holding NUL", dtBeginEnd, {"\0;\0"s}, {{3, 10}}},
        {"tail to the cut", dtBeginLineEnd, {"K"}, {{14, 16}}},
        {"tail key across the cut", dtBeginLineEnd, {"x]"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both settings are needed because the keyword scan reads an upper-cased copy without case
        // and the buffer itself with case, and both paths have to respect the cut.
        for (bool keyCase : {false, true}) {
            Scanner s;
            TColorRule& rule = s.rules.Add();
            rule.KeyDrawingType = c.type;
            rule.KeyCase = keyCase;
            rule.setKeywords(c.lines);
            rule.setKeyBegEndLst(c.lines);
            rule.setKeyLineEndLst(c.lines);
            rule.ParseLists();
            int next = s.scan(rule, buffer, 0, limit);
            EXPECT_EQ(s.spans(0, next), c.expected);
            // Also holds when nothing was found, as the end of the covered range is then -1.
            EXPECT_LT(s.state.MaxPos(), limit);
        }
    }
}

TEST(KeyScanBadInput, WordTestStopsAtTheCut) {
    // The letter after the cut is not looked at: the cut itself is no letter.
    const std::string buffer = "ERRx ERx";
    for (bool keyCase : {false, true}) {
        Scanner s;
        TColorRule& rule = s.keywordRule({"ERR", "ER"}, keyCase);
        int next = s.scan(rule, buffer, 0, 3);
        // ERR at 0 to 2 touches the cut and counts as a whole word. ER at 0 is followed by an R
        // inside the cut and is rejected, so the word test does look at characters up to the cut.
        EXPECT_EQ(s.spans(0, next), (std::vector<Span>{{0, 2}})) << keyCase;
    }
}

TEST(KeyScanBadInput, ArgumentsOutsideTheTextFindNothing) {
    const std::string text = "ERR ERR";
    const struct {
        const char* name;
        int from;
        int limit;
    } cases[] = {
        {"FromPos at the cut", 7, 7},
        {"FromPos past the cut", 5, 3},
        {"negative limit", 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scanner s;
        TColorRule& rule = s.keywordRule({"ERR"}, false, true);
        // Calls FindKeys directly, because scan() would turn a negative limit into the length of
        // the text. The index 2 has to come back unchanged, and the pool must stay empty.
        EXPECT_EQ(rule.FindKeys(s.state, 2, text.data(), text.data() + c.from, c.limit, s.list), 2);
        EXPECT_EQ(rule.FindKeys(s.state, 2, nullptr, nullptr, 0, s.list), 2);
        EXPECT_EQ(s.list.Count(), 0);
    }
}

TEST(KeyScanBadInput, HugeAndOddListsScanWithoutHarm) {
    std::vector<std::string> many;
    for (int i = 0; i < 5000; ++i)
        many.push_back("k" + std::to_string(i) + ";" + std::to_string(i));
    std::string control;
    // In ascending order the line feed comes before the carriage return, so this string holds no
    // CR LF pair. The text below adds one explicitly.
    for (int c = 1; c < 32; ++c) control += char(c);
    std::string text;
    for (int i = 0; i < 3000; i += 7) text += "k" + std::to_string(i) + " ";
    text += control + "\0\r\n"s + control;
    // The same lists go to the three parsers, so separators, NUL bytes and asterisks turn up as
    // whole keys. The 70000-character entries are longer than the text, and one of them consists
    // of separators alone.
    const std::vector<std::vector<std::string>> lists = {
        many,
        {control, control + ";" + control, "\x01;\x02", "\r\n;\x01"},
        {"\0"s, "\0;\0"s, "*;*", "*"},
        {},
        {std::string(70000, 'k'), std::string(70000, ';')},
    };
    for (std::size_t i = 0; i < lists.size(); ++i) {
        for (TKeyDrawingType type : {dtKeyShow, dtBeginEnd, dtBeginLineEnd}) {
            SCOPED_TRACE(testing::Message() << "list " << i << " type " << type);
            Scanner s;
            TColorRule& rule = s.rules.Add();
            rule.KeyDrawingType = type;
            rule.PartWord = true;
            rule.setKeywords(lists[i]);
            rule.setKeyBegEndLst(lists[i]);
            rule.setKeyLineEndLst(lists[i]);
            rule.ParseLists();
            int next = s.scan(rule, text);
            for (int k = 0; k < next; ++k) {
                EXPECT_GE(s.list[k].StartPos, 0);
                EXPECT_LT(s.list[k].StartPos, int(text.size()));
                EXPECT_LT(s.list[k].EndPos, int(text.size()));
            }
            // Each listed word at least by its own keyword; prefixes add more.
            if (i == 0 && type == dtKeyShow) {
                // The loop above writes a word for 0, 7, 14 and so on up to 2996. That makes 428 +
                // 1 = 429 words, hence the 1 added to the integer division.
                EXPECT_GE(next, 3000 / 7 + 1);
            }
        }
    }
}

// Pseudo-random texts and lists over a small alphabet, each scanned from a
// buffer that ends exactly at the cut, so any read past it is an ASan report.
TEST(KeyScanBadInput, RandomTextsStayWithinTheScannedStretch) {
    const char alphabet[] = {'A', 'B', 'a', '@', '\r', '\n', '\0', ' ', '<', ':', '>', '*', ';'};
    // A fixed seed makes each run produce the same cases, so a failing round can be repeated by
    // its number.
    std::uint32_t seed = 12345;
    auto next = [&](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a short period, so they are shifted out
        // before the remainder is taken. The argument must not be 0.
        return (seed >> 8) % n;
    };
    auto randomText = [&](std::uint32_t maxLength) {
        std::string t(next(maxLength + 1), ' ');
        for (char& ch : t) ch = alphabet[next(sizeof alphabet)];
        return t;
    };
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        const std::string text = randomText(120);
        const int limit = int(next(std::uint32_t(text.size()) + 1));
        // Drawn from 0 to limit inclusive, so empty stretches and a start right at the cut come up
        // too.
        const int from = int(next(std::uint32_t(limit) + 1));
        std::vector<std::string> lines;
        for (std::uint32_t n = next(6); n > 0; --n) lines.push_back(randomText(5));

        Scanner s;
        TColorRule& rule = s.rules.Add();
        static const TKeyDrawingType types[] = {dtKeyShow, dtBeginEnd, dtBeginLineEnd};
        rule.KeyDrawingType = types[round % 3];
        rule.KeyCase = next(2);
        rule.PartWord = next(2);
        rule.setKeywords(lines);
        rule.setKeyLineEndLst(lines);
        rule.setKeyBegEndLst(lines);
        if (rule.KeyDrawingType == dtBeginLineEnd) rule.ParseLists();

        // A std::string has a readable terminator behind its last character, which would hide a
        // read one byte too far. This block ends with the last scanned byte, except that a limit
        // of 0 still gets one byte.
        std::unique_ptr<char[]> exact(new char[std::size_t(std::max(limit, 1))]);
        std::memcpy(exact.get(), text.data(), std::size_t(limit));
        // An index past the end of the empty pool appends from 0.
        const int given = int(next(4));
        const int end =
            rule.FindKeys(s.state, given, exact.get(), exact.get() + from, limit, s.list);
        // With nothing found the scan returns the given index, up to 3, while the pool may be
        // empty. The minimum keeps the loop inside the pool.
        for (int k = 0; k < std::min(end, s.list.Count()); ++k) {
            EXPECT_GE(s.list[k].StartPos, from);
            EXPECT_LT(s.list[k].StartPos, limit);
            // One lower than the bound for the start, which leaves room for an empty run at the
            // first scanned byte: start at from, end at from - 1.
            EXPECT_GE(s.list[k].EndPos, from - 1);
            EXPECT_LT(s.list[k].EndPos, limit);
        }
    }
}
