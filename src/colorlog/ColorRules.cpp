// Colour rules: the key-list grammars, the colour notation, the parsed forms
// and the collection's parse rhythm.
#include <algorithm>
#include <limits>

#include "colorlog/ColMemo.h"

namespace {

bool isBlank(char c) {
    // The cast keeps bytes from 128 up out of the blank range where char is signed: 0xC3 compares
    // as 195, not as a negative number. Control characters such as tab and CR count as blank.
    return static_cast<unsigned char>(c) <= 32;
}

bool allBlank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), isBlank);
}

std::string trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::string upper(std::string s) {
    // Only ASCII letters change; bytes of multi-byte characters pass through untouched, whatever
    // the locale.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

struct TColorName {
    const char* name;
    TColor color;
};
// Names are in capitals because ParseColor compares them with upper-cased text. Blue is in the
// high byte, so RED is 0x0000FF.
constexpr TColorName kColorNames[] = {
    {"BLACK", 0x000000},  {"MAROON", 0x000080},  {"GREEN", 0x008000}, {"OLIVE", 0x008080},
    {"NAVY", 0x800000},   {"PURPLE", 0x800080},  {"TEAL", 0x808000},  {"GRAY", 0x808080},
    {"SILVER", 0xC0C0C0}, {"RED", 0x0000FF},     {"LIME", 0x00FF00},  {"YELLOW", 0x00FFFF},
    {"BLUE", 0xFF0000},   {"FUCHSIA", 0xFF00FF}, {"AQUA", 0xFFFF00},  {"WHITE", 0xFFFFFF},
};

// "$" followed by hexadecimal digits, as a 32-bit value.
bool hexValue(const std::string& s, std::uint32_t& value) {
    if (s.size() < 2 || s[0] != '$') return false;
    std::uint64_t v = 0;
    // Lower-case digits are refused, so the caller has to upper-case first.
    for (std::size_t i = 1; i < s.size(); ++i) {
        char c = s[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * 16 + std::uint64_t(d);
        // Checked after each digit, so v is at most 0xFFFFFFFF before the next multiplication and
        // the 64-bit sum cannot wrap, however long the text.
        if (v > 0xFFFFFFFFull) return false;
    }
    value = std::uint32_t(v);
    return true;
}

std::string cutTo(const std::string& s, std::size_t n) {
    return s.substr(0, std::min(n, s.size()));
}

}  // namespace

TColor ParseColor(const std::string& Text) {
    // The cut to ten characters comes after trimming, so leading blanks do not use up the
    // allowance; whatever follows the tenth character is ignored.
    std::string s = cutTo(upper(trimmed(Text)), 10);
    for (const TColorName& n : kColorNames)
        if (s == n.name) return n.color;
    if (std::size_t hash = s.find('#'); hash != std::string::npos) s.erase(hash, 1);
    std::uint32_t rgb;
    // Empty text becomes a lone "$", which hexValue refuses, so it gives white, as does a "$"
    // anywhere but in front. "#FF8000" becomes "$FF8000", and swapping the outer bytes returns
    // 0x0080FF; bits above the low 24 are dropped.
    if (!hexValue(s.find('$') != std::string::npos ? s : "$" + s, rgb)) return 0xFFFFFF;
    // Written RRGGBB; held $00BBGGRR.
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

// --- descriptors and the owner's share ----------------------------------

TKeyDescr& TKeyDescrList::at(int& index) {
    if (index < 0) index = 0;
    // An index past the end is pulled back to the next free place: with 3 records, index 9 appends
    // one and comes back as 3. Records are held by pointer, so references handed out earlier
    // survive the growth of the vector.
    if (std::size_t(index) >= items_.size()) {
        items_.push_back(std::make_unique<TKeyDescr>());
        index = int(items_.size()) - 1;
    }
    return *items_[std::size_t(index)];
}

void TKeyDescrList::markAllFree() {
    for (auto& r : items_) r->StartPos = TKeyDescr::kFree;
}

void TScanOwner::setColorLimMax(int value) {
    if (value == FColorLimMax) return;
    // Cleared before the resize so that no element keeps its old contents; a limit of zero or less
    // leaves the buffer empty.
    FDrawBuf.clear();
    if (value > 0) FDrawBuf.resize(std::size_t(value));
    FColorLimMax = value;
}

void TScanOwner::widenCoveredRange(std::int32_t start, std::int32_t end) {
    // A negative bound means that nothing is covered yet. Adding 5 to 9 and then 2 to 7 leaves 2
    // to 9.
    if (FMinPos < 0 || start < FMinPos) FMinPos = start;
    if (FMaxPos < 0 || end > FMaxPos) FMaxPos = end;
}

// --- the rule -------------------------------------------------------------

TColorRule::TColorRule(TDrawRules* Collection) : FMemo(Collection ? Collection->Memo() : nullptr) {}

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
    // The lists go through their setters so that the parsed forms are rebuilt here, not copied.
    // FMemo is left alone: the rule stays with its own control.
    setKeywords(Source.FKeywords);
    // This setter and the next both clear and refill FRanges, so the begin/end list is what it
    // holds afterwards; ParseLists later chooses by KeyDrawingType.
    setKeyLineEndLst(Source.FKeyLineEndLst);
    setKeyBegEndLst(Source.FKeyBegEndLst);
}

void TColorRule::setKeywords(const std::vector<std::string>& lines) {
    compileKeywords(lines);
    if (&lines != &FKeywords) FKeywords = lines;
}

void TColorRule::setKeyBegEndLst(const std::vector<std::string>& lines) {
    parseRanges(lines);
    if (&lines != &FKeyBegEndLst) FKeyBegEndLst = lines;
}

void TColorRule::setKeyLineEndLst(const std::vector<std::string>& lines) {
    parseLineTails(lines);
    if (&lines != &FKeyLineEndLst) FKeyLineEndLst = lines;
}

int TColorRule::colorIndex(TColor color) {
    // Indexes are counted from 1, so the character that compileKeywords stores is never zero. With
    // the table full at 41 colours, it also stays below "*", which is character 42.
    for (int i = 0; i < FColorCount; ++i)
        if (FColorTable[std::size_t(i)] == color) return i + 1;
    if (FColorCount < kColorTableSize) {
        FColorTable[std::size_t(FColorCount++)] = color;
        return FColorCount;
    }
    // The table is full: a 42nd distinct colour shares the index of the
    // nearest colour in the table, so the keyword is still found and drawn
    // close to how it was asked for.
    int best = 0;
    // The strict comparison keeps the earliest entry when two are equally near.
    for (int i = 1; i < kColorTableSize; ++i)
        if (colorDistance(FColorTable[std::size_t(i)], color) <
            colorDistance(FColorTable[std::size_t(best)], color))
            best = i;
    return best + 1;
}

void TColorRule::compileKeywords(const std::vector<std::string>& lines) {
    // Each entry is written as *KEY*+ followed by the index character and a closing star. With
    // KeyCase off, "error;red" as the first line gives *ERROR*+, character 1, then *. The leading
    // star here gives the first key a separator on its left like the others.
    FKeyString = "*";
    FColorCount = 0;
    for (const std::string& line : lines) {
        if (allBlank(line)) continue;
        std::size_t semi = line.find(';');
        std::string key = semi == std::string::npos ? line : line.substr(0, semi);
        std::string colorText = semi == std::string::npos ? std::string() : line.substr(semi + 1);
        // A missing or blank colour takes DefKeyColor, whereas a colour that cannot be read comes
        // back from ParseColor as white.
        TColor color = allBlank(colorText) ? DefKeyColor : ParseColor(colorText);
        if (allBlank(key)) continue;
        // "*" separates the compiled entries: a keyword holding one cannot be
        // told from the separator, so it is left out (and takes no colour).
        if (key.find('*') != std::string::npos) continue;
        // The key is not trimmed: blanks around it belong to the keyword.
        if (!KeyCase) key = upper(key);
        int index = colorIndex(color);
        FKeyString += key;
        FKeyString += "*+";
        FKeyString += char(index);
        FKeyString += '*';
    }
}

void TColorRule::clearRanges() {
    if (!FRanges) {
        FRanges = std::make_unique<TRangeKey[]>(kRangeCount);
        FRangeCount = kRangeCount;
    }
    // Every slot is reset, since a shorter list would otherwise leave entries of the previous one
    // behind. The array itself is allocated once and reused.
    for (int i = 0; i < FRangeCount; ++i) FRanges[std::size_t(i)] = TRangeKey{};
}

void TColorRule::parseRanges(const std::vector<std::string>& lines) {
    clearRanges();
    // Entry i belongs to line i. A skipped line leaves its slot at the defaults, so the used slots
    // need not be contiguous; lines beyond kRangeCount are ignored.
    for (std::size_t i = 0; i < lines.size() && i < std::size_t(kRangeCount); ++i) {
        const std::string& line = lines[i];
        std::size_t p = line.find(';');
        if (p == std::string::npos || p == 0) continue;
        TRangeKey& e = FRanges[i];
        e.BegKey = cutTo(line.substr(0, p), TRangeKey::kKeyLength);
        std::string rest = line.substr(p + 1);
        // Without a second ";" the whole rest is the end key and the colour is the default.
        // "[;];red" gives "[", "]" and red; "[;]" gives the same keys with DefKeyColor.
        std::size_t q = std::min(rest.find(';'), rest.size());
        e.EndKey = cutTo(rest.substr(0, q), TRangeKey::kKeyLength);
        std::string colorText = q < rest.size() ? rest.substr(q + 1) : std::string();
        e.KeyColor = allBlank(colorText) ? DefKeyColor : ParseColor(colorText);
    }
}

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
        TRangeKey& e = FRanges[i];
        e.BegKey = cutTo(key, TRangeKey::kKeyLength);
        e.KeyColor = allBlank(colorText) ? DefKeyColor : ParseColor(colorText);
    }
}

bool TColorRule::ParseLists() {
    // Judged by the stored lines, not by what parsing made of them: a list holding only blank
    // lines still counts as having some.
    bool has = !FKeyBegEndLst.empty();
    parseRanges(FKeyBegEndLst);
    if (KeyDrawingType == dtKeyShow) {
        compileKeywords(FKeywords);
        has = has || !FKeywords.empty();
    }
    // Has to come after parseRanges, because the line tails replace the begin/end entries in the
    // shared FRanges.
    if (KeyDrawingType == dtBeginLineEnd) {
        parseLineTails(FKeyLineEndLst);
        has = has || !FKeyLineEndLst.empty();
    }
    return has;
}

// --- the collection -------------------------------------------------------

TColorRule& TDrawRules::Add() {
    items_.push_back(std::make_unique<TColorRule>(this));
    return *items_.back();
}

void TDrawRules::Assign(const TDrawRules& Source) {
    if (&Source == this) return;
    items_.clear();
    // Each copy is a new rule created with this collection, so it takes this collection's memo and
    // not the one of Source.
    for (const auto& rule : Source.items_) Add().Assign(*rule);
    // Makes the next ParseRules call parse instead of sitting out its turn.
    FNeedParse = true;
}

void TDrawRules::ParseRules() {
    // The flag alternates once some rule has lines: one call parses and clears it, the next only
    // sets it again. While no rule has lines it stays set and each call parses.
    if (!FNeedParse) {
        FNeedParse = true;
        return;
    }
    bool any = false;
    // ParseLists stands left of the || so that a true result so far cannot short-circuit the
    // remaining rules.
    for (auto& rule : items_) any = rule->ParseLists() || any;  // every rule, enabled or not
    FNeedParse = !any;
}

TColorMemo::TColorMemo(QWidget* parent) : TMemo(parent) {}
