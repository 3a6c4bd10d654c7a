// One colour rule: its key lists, their parsed forms, and the scan that finds
// its keys in a stretch of text (KeyScan.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "colorlog/Colors.h"
#include "colorlog/KeyDescr.h"

class TScanState;

// ORDER: the values are stored with the form by number.
enum TKeyDrawingType { dtKeyShow, dtEventDraw, dtBeginEnd, dtBeginLineEnd };

// One parsed entry of a range or line-tail list.
struct TRangeKey {
    static constexpr std::size_t kKeyLength = 6;
    std::string BegKey;  // empty: an empty entry, which ends the table
    std::string EndKey;
    TColor KeyColor = 0;
    const char* FoundAt = nullptr;  // scratch of the scan
};

class TColorRule {
public:
    static constexpr int kColorTableSize = 41;
    static constexpr int kRangeCount = 40;

    TColorRule() = default;
    TColorRule(const TColorRule&) = delete;
    TColorRule& operator=(const TColorRule&) = delete;

    // Copies the settings, then writes Keywords, KeyLineEndLst and
    // KeyBegEndLst through their setters, in that order; IntChar and
    // KeySelColor stay.
    void Assign(const TColorRule& Source);

    // Parses the lists the drawing type uses; true when any has lines.
    bool ParseLists();
    // Appends one descriptor per key found between FromPos and the cut at
    // Text + Limit, widening State's covered range; returns the next free
    // index.
    int FindKeys(TScanState& State, int Index, const char* Text, const char* FromPos, int Limit,
                 TKeyDescrList& List);

    const std::vector<std::string>& Keywords() const { return keywords_; }
    const std::vector<std::string>& KeyBegEndLst() const { return keyBegEndLst_; }
    const std::vector<std::string>& KeyLineEndLst() const { return keyLineEndLst_; }
    void setKeywords(const std::vector<std::string>& lines);
    void setKeyBegEndLst(const std::vector<std::string>& lines);
    void setKeyLineEndLst(const std::vector<std::string>& lines);
    // Lines as the form loads them: stored without parsing, parsed at the
    // next ParseRules.
    std::vector<std::string>& keywordLines() { return keywords_; }
    std::vector<std::string>& begEndLines() { return keyBegEndLst_; }
    std::vector<std::string>& lineEndLines() { return keyLineEndLst_; }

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

    // The parsed forms, as the last parse left them.
    const std::string& KeyString() const { return keyString_; }
    const std::array<TColor, kColorTableSize>& ColorTable() const { return colorTable_; }
    const TRangeKey* Ranges() const { return ranges_.get(); }
    // Where the begin key of an unterminated range stood in the last scan,
    // or nullptr: the scan ended there.
    const char* OpenRangeAt() const { return openAt_; }

private:
    void compileKeywords(const std::vector<std::string>& lines);
    void parseRanges(const std::vector<std::string>& lines);
    void parseLineTails(const std::vector<std::string>& lines);
    void clearRanges();
    int colorIndex(TColor color);
    int findKeywords(TScanState& State, int Index, const char* Text, const char* FromPos,
                     const char* cut, TKeyDescrList& List);
    int findRanges(TScanState& State, int Index, const char* Text, const char* FromPos,
                   const char* cut, TKeyDescrList& List);
    int findEventKeys(TScanState& State, int Index, const char* Text, const char* FromPos,
                      TKeyDescrList& List);

    std::vector<std::string> keywords_;
    std::vector<std::string> keyBegEndLst_;
    std::vector<std::string> keyLineEndLst_;
    // The compiled keywords: "*", then per keyword its text, "*+", one
    // character holding its colour index (1 to 41) and "*".
    std::string keyString_;
    std::array<TColor, kColorTableSize> colorTable_{};
    int colorCount_ = 0;
    std::string keyBuf_;
    std::vector<char> upperText_;
    std::unique_ptr<TRangeKey[]> ranges_;
    int rangeCount_ = 0;
    const char* openAt_ = nullptr;
};
