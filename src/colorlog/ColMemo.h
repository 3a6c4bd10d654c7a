// The colour log view: a TMemo that colours its text by a collection of rules,
// with the rules, their parsed forms and the key descriptors they produce.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "colorlog/Colors.h"
#include "colorlog/Memo.h"

// ORDER: the values are stored with the form by number.
enum TKeyDrawingType { dtKeyShow, dtEventDraw, dtBeginEnd, dtBeginLineEnd };

// One coloured stretch of the control's text.
struct TKeyDescr {
    static constexpr std::int32_t kFree = 2147483647;  // a free record; ends a merged list

    std::int32_t StartPos = 0;  // first char, from 0 over the whole text (CR LF counts two)
    std::int32_t EndPos = 0;    // last char, inclusive
    TColor KeyColor = 0;
    std::uint8_t KeyPriority = 0;
    bool KeyEvent = false;  // a keyword of a dtKeyShow rule
};

// The pool of descriptors: records stay from paint to paint and are reused;
// they are freed only with the list.
class TKeyDescrList {
public:
    TKeyDescrList() = default;
    explicit TKeyDescrList(std::size_t capacity) { items_.reserve(capacity); }

    int Count() const { return int(items_.size()); }
    TKeyDescr& operator[](int i) { return *items_[std::size_t(i)]; }
    const TKeyDescr& operator[](int i) const { return *items_[std::size_t(i)]; }
    // The record at `index`; past the end a new record is appended and
    // `index` becomes its index.
    TKeyDescr& at(int& index);
    void markAllFree();

private:
    std::vector<std::unique_ptr<TKeyDescr>> items_;
};

class TColorRule;

// What the rules' scan reads and writes of the control that owns them: the
// covered range of the current paint, the OnDraw array and the event. The
// control is one; tests use this part alone.
class TScanOwner {
public:
    using TDrawEvent = std::function<void(TColorRule* Sender, const char* FromPos,
                                          std::span<TKeyDescr> A, int& ItemsCount)>;

    int ColorLimMax() const { return FColorLimMax; }
    void setColorLimMax(int value);
    // Index in the whole text of the first character of the buffer being
    // scanned; 0 when the buffer is the whole text.
    std::int32_t TextBase() const { return FTextBase; }
    void setTextBase(std::int32_t base) { FTextBase = base; }
    void widenCoveredRange(std::int32_t start, std::int32_t end);
    void resetCoveredRange() { FMinPos = FMaxPos = -1; }

    std::int32_t FMinPos = -1;
    std::int32_t FMaxPos = -1;
    std::vector<TKeyDescr> FDrawBuf;  // ColorLimMax records while it is above 0
    TDrawEvent OnDraw;

private:
    int FColorLimMax = 0;
    std::int32_t FTextBase = 0;
};

// One parsed entry of a range or line-tail list.
struct TRangeKey {
    static constexpr std::size_t kKeyLength = 6;
    std::string BegKey;  // empty: an empty entry, which ends the table
    std::string EndKey;
    TColor KeyColor = 0;
    const char* FoundAt = nullptr;  // scratch of the scan
};

class TDrawRules;

class TColorRule {
public:
    static constexpr int kColorTableSize = 41;
    static constexpr int kRangeCount = 40;

    explicit TColorRule(TDrawRules* Collection = nullptr);
    TColorRule(const TColorRule&) = delete;
    TColorRule& operator=(const TColorRule&) = delete;

    // Copies the settings, then writes Keywords, KeyLineEndLst and
    // KeyBegEndLst through their setters, in that order; IntChar and
    // KeySelColor stay.
    void Assign(const TColorRule& Source);

    // Parses the lists the drawing type uses; true when any has lines.
    bool ParseLists();
    // Appends one descriptor per key found between FromPos and the cut at
    // Text + Limit; returns the next free index.
    int FindKeys(int Index, const char* Text, const char* FromPos, int Limit, TKeyDescrList& List);

    const std::vector<std::string>& Keywords() const { return FKeywords; }
    const std::vector<std::string>& KeyBegEndLst() const { return FKeyBegEndLst; }
    const std::vector<std::string>& KeyLineEndLst() const { return FKeyLineEndLst; }
    void setKeywords(const std::vector<std::string>& lines);
    void setKeyBegEndLst(const std::vector<std::string>& lines);
    void setKeyLineEndLst(const std::vector<std::string>& lines);
    // Lines as the form loads them: stored without parsing, parsed at the
    // next ParseRules.
    std::vector<std::string>& keywordLines() { return FKeywords; }
    std::vector<std::string>& begEndLines() { return FKeyBegEndLst; }
    std::vector<std::string>& lineEndLines() { return FKeyLineEndLst; }

    std::uint8_t ZOrder = 0;
    std::string IntChar;
    int KeyMaxHeight = 1;
    TKeyDrawingType KeyDrawingType = dtBeginEnd;
    bool KeyCase = false;
    bool Enabled = true;
    bool PartWord = false;
    TColor DefKeyColor = 255;
    TColor KeySelColor = 65535;
    TColor KeyBrushColor = clWindow;

    // The parsed forms, read by the scan and by tests.
    const std::string& KeyString() const { return FKeyString; }
    const std::array<TColor, kColorTableSize>& ColorTable() const { return FColorTable; }
    const TRangeKey* Ranges() const { return FRanges.get(); }
    // Where the begin key of an unterminated range stood in the last scan,
    // or nullptr: the scan ended there.
    const char* OpenRangeAt() const { return FOpenAt; }

private:
    void compileKeywords(const std::vector<std::string>& lines);
    void parseRanges(const std::vector<std::string>& lines);
    void parseLineTails(const std::vector<std::string>& lines);
    void clearRanges();
    int colorIndex(TColor color);
    int findKeywords(int Index, const char* Text, const char* FromPos, const char* cut,
                     TKeyDescrList& List);
    int findRanges(int Index, const char* Text, const char* FromPos, const char* cut,
                   TKeyDescrList& List);
    int findEventKeys(int Index, const char* Text, const char* FromPos, TKeyDescrList& List);
    int write(int Index, TKeyDescrList& List, const TKeyDescr& d, bool widen = true);
    std::int32_t textBase() const;

    TScanOwner* FMemo = nullptr;
    std::vector<std::string> FKeywords;
    std::vector<std::string> FKeyBegEndLst;
    std::vector<std::string> FKeyLineEndLst;
    std::string FKeyString;
    std::array<TColor, kColorTableSize> FColorTable{};
    int FColorCount = 0;
    std::string FKeyBuf;
    std::vector<char> FUpperText;
    std::unique_ptr<TRangeKey[]> FRanges;
    int FRangeCount = 0;
    const char* FOpenAt = nullptr;
};

// The rules of one control, in collection order.
class TDrawRules {
public:
    explicit TDrawRules(TScanOwner* Memo = nullptr) : FMemo(Memo) {}
    TDrawRules(const TDrawRules&) = delete;
    TDrawRules& operator=(const TDrawRules&) = delete;

    TColorRule& Add();
    int Count() const { return int(items_.size()); }
    TColorRule& operator[](int i) { return *items_[std::size_t(i)]; }
    const TColorRule& operator[](int i) const { return *items_[std::size_t(i)]; }
    // Replaces every rule by a copy of Source's rules.
    void Assign(const TDrawRules& Source);
    // Brings the parsed forms up to date: every paint while no rule has
    // lines, every second paint once one has.
    void ParseRules();

    TScanOwner* Memo() const { return FMemo; }

private:
    TScanOwner* FMemo;
    bool FNeedParse = true;
    std::vector<std::unique_ptr<TColorRule>> items_;
};

// The hot-spot markers and colours.
class THotSpot {
public:
    void Assign(const THotSpot& Source) { *this = Source; }

    char BeginChar = char(30);
    char EndChar = char(31);
    TColor Color = clBlue;
    TColor MarkerColor = clWindow;
    bool Active = false;
    bool Underlined = true;
};

// The colour notation of key lists: one of 16 names, or RRGGBB in hex with
// an optional "#" or "$"; white when it is neither.
TColor ParseColor(const std::string& Text);

class TColorMemo : public TMemo, public TScanOwner {
    Q_OBJECT
public:
    explicit TColorMemo(QWidget* parent = nullptr);

    TDrawRules& ColorRules() { return FColorRules; }
    const TDrawRules& ColorRules() const { return FColorRules; }
    // Writing the property copies the given rules into the control's own.
    void setColorRules(const TDrawRules& rules) { FColorRules.Assign(rules); }
    THotSpot& HotSpot() { return FHotSpot; }
    void setHotSpot(const THotSpot& h) { FHotSpot.Assign(h); }

    TKeyDescrList FKeyList{100};

private:
    TDrawRules FColorRules{this};
    THotSpot FHotSpot;
};
