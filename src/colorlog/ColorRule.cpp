// A colour rule's key-list grammars and their parsed forms.
#include "colorlog/ColorRule.h"

#include <algorithm>

#include "platform/Ascii.h"

namespace {

// The cast matters where char is signed: without it, bytes from 128 up would compare as negative
// and count as blank.
bool isBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// True for an empty string too, so a colour field that is missing and one that holds only spaces
// both fall back to DefKeyColor.
bool allBlank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), isBlank);
}

std::string cutTo(const std::string& s, std::size_t n) {
    return s.substr(0, std::min(n, s.size()));
}

}  // namespace

void TColorRule::Assign(const TColorRule& Source) {
    if (&Source == this) return;
    // ORDER: the settings first, so that the lists are parsed with them.
    KeyDrawingType = Source.KeyDrawingType;
    ZOrder = Source.ZOrder;
    KeyMaxHeight = Source.KeyMaxHeight;
    KeyCase = Source.KeyCase;
    Enabled = Source.Enabled;
    PartWord = Source.PartWord;
    DefKeyColor = Source.DefKeyColor;
    KeyBrushColor = Source.KeyBrushColor;
    setKeywords(Source.keywords_);
    setKeyLineEndLst(Source.keyLineEndLst_);
    // The line tails and the begin/end pairs share one table, so after this call it holds the
    // pairs whatever the drawing type. ParseLists puts the tails back for dtBeginLineEnd.
    setKeyBegEndLst(Source.keyBegEndLst_);
}

void TColorRule::setKeywords(const std::vector<std::string>& lines) {
    compileKeywords(lines);
    // A caller may pass the rule's own list to have it parsed again with changed settings; the
    // copy is then skipped.
    if (&lines != &keywords_) keywords_ = lines;
}

void TColorRule::setKeyBegEndLst(const std::vector<std::string>& lines) {
    parseRanges(lines);
    if (&lines != &keyBegEndLst_) keyBegEndLst_ = lines;
}

void TColorRule::setKeyLineEndLst(const std::vector<std::string>& lines) {
    parseLineTails(lines);
    if (&lines != &keyLineEndLst_) keyLineEndLst_ = lines;
}

// Returns a slot number counted from 1, adding the colour if it is new. With 41 slots the number
// fits one character that is neither NUL nor "*" (42), so it cannot be taken for a separator in
// the compiled string.
int TColorRule::colorIndex(TColor color) {
    for (int i = 0; i < colorCount_; ++i)
        if (colorTable_[std::size_t(i)] == color) return i + 1;
    if (colorCount_ < kColorTableSize) {
        colorTable_[std::size_t(colorCount_++)] = color;
        return colorCount_;
    }
    // The table is full: a 42nd distinct colour shares the index of the
    // nearest colour in the table, so the keyword is still found and drawn
    // close to how it was asked for.
    int best = 0;
    for (int i = 1; i < kColorTableSize; ++i)
        if (colorDistance(colorTable_[std::size_t(i)], color) <
            colorDistance(colorTable_[std::size_t(best)], color))
            best = i;
    return best + 1;
}

// With KeyCase off and no colours given, the lines "err" and "warn" compile to "*ERR*+", character
// 1, "*WARN*+", character 1, "*": both share the slot of DefKeyColor. Slots are handed out afresh
// on each call, so indexes from an earlier compile no longer hold.
void TColorRule::compileKeywords(const std::vector<std::string>& lines) {
    keyString_ = "*";
    colorCount_ = 0;
    for (const std::string& line : lines) {
        if (allBlank(line)) continue;
        std::size_t semi = line.find(';');
        std::string key = semi == std::string::npos ? line : line.substr(0, semi);
        std::string colorText = semi == std::string::npos ? std::string() : line.substr(semi + 1);
        TColor color = allBlank(colorText) ? DefKeyColor : ParseColor(colorText);
        if (allBlank(key)) continue;
        // "*" separates the compiled entries: a keyword holding one cannot be
        // told from the separator, so it is left out (and takes no colour).
        if (key.find('*') != std::string::npos) continue;
        if (!KeyCase) key = platform::upcased(key);
        int index = colorIndex(color);
        keyString_ += key;
        keyString_ += "*+";
        keyString_ += char(index);
        keyString_ += '*';
    }
}

// Allocates the table once and then resets it in place. The reset also drops the FoundAt pointers
// and leaves no old entries behind a shorter list.
void TColorRule::clearRanges() {
    if (!ranges_) {
        ranges_ = std::make_unique<TRangeKey[]>(kRangeCount);
        rangeCount_ = kRangeCount;
    }
    for (int i = 0; i < rangeCount_; ++i) ranges_[std::size_t(i)] = TRangeKey{};
}

// Line i fills entry i, and lines past the 40th are ignored. "begin;end" gives the keys "begin"
// and "end" in DefKeyColor, while "comment;end" begins with "commen", cut to six characters. A
// line without a begin key leaves its entry empty.
void TColorRule::parseRanges(const std::vector<std::string>& lines) {
    clearRanges();
    for (std::size_t i = 0; i < lines.size() && i < std::size_t(kRangeCount); ++i) {
        const std::string& line = lines[i];
        std::size_t p = line.find(';');
        if (p == std::string::npos || p == 0) continue;
        TRangeKey& e = ranges_[i];
        e.BegKey = cutTo(line.substr(0, p), TRangeKey::kKeyLength);
        std::string rest = line.substr(p + 1);
        // Without a second ";" the end key runs to the end of the line and no colour text is left.
        std::size_t q = std::min(rest.find(';'), rest.size());
        e.EndKey = cutTo(rest.substr(0, q), TRangeKey::kKeyLength);
        std::string colorText = q < rest.size() ? rest.substr(q + 1) : std::string();
        e.KeyColor = allBlank(colorText) ? DefKeyColor : ParseColor(colorText);
    }
}

// Replaces whatever the table held, with EndKey left empty. "rem" is a key in DefKeyColor, and
// ";rem" keeps its semicolon and also gets DefKeyColor.
void TColorRule::parseLineTails(const std::vector<std::string>& lines) {
    clearRanges();
    for (std::size_t i = 0; i < lines.size() && i < std::size_t(kRangeCount); ++i) {
        const std::string& line = lines[i];
        std::size_t p = line.find(';');
        std::string key, colorText;
        if (p == std::string::npos) {
            key = line;
        } else if (p >= 1) {
            key = line.substr(0, p);
            colorText = line.substr(p + 1);
        } else if (line.size() > 1 && line[1] == ';') {
            key = ";";  // ";;" makes ";" the key
            colorText = line.substr(2);
        } else {
            key = line;  // the leading ";" is part of the key
        }
        TRangeKey& e = ranges_[i];
        e.BegKey = cutTo(key, TRangeKey::kKeyLength);
        e.KeyColor = allBlank(colorText) ? DefKeyColor : ParseColor(colorText);
    }
}

bool TColorRule::ParseLists() {
    bool has = !keyBegEndLst_.empty();
    // This runs for every drawing type and must come before the line tails, which overwrite the
    // same table.
    parseRanges(keyBegEndLst_);
    if (KeyDrawingType == dtKeyShow) {
        compileKeywords(keywords_);
        has = has || !keywords_.empty();
    }
    if (KeyDrawingType == dtBeginLineEnd) {
        parseLineTails(keyLineEndLst_);
        has = has || !keyLineEndLst_.empty();
    }
    // Counts lines, not usable keys: a list of blank lines still gives true.
    return has;
}
