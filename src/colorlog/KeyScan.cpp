// FindKeys, the scan half of TColorRule: where one rule's keys lie between
// the scan start and the cut.
// Every search is bounded by the cut itself, so a NUL inside the text is an
// ordinary character and nothing past the cut is ever read.
#include <algorithm>
#include <cstring>
#include <limits>

#include "colorlog/ColorRule.h"
#include "colorlog/ScanState.h"
#include "platform/Ascii.h"

namespace {

// The at sign and A to Z, a to z; digits, "_" and bytes above 127 are not.
bool isLetter(char c) {
    auto u = static_cast<unsigned char>(c);
    return (u >= 64 && u <= 90) || (u >= 97 && u <= 122);
}

const char* search(const char* from, const char* end, const std::string& key) {
    if (key.empty() || from >= end || std::size_t(end - from) < key.size()) return nullptr;
    auto* hit =
        static_cast<const char*>(::memmem(from, std::size_t(end - from), key.data(), key.size()));
    return hit;
}

const char* findCrLf(const char* from, const char* end) {
    for (const char* p = from; p + 1 < end; ++p) {
        p = static_cast<const char*>(std::memchr(p, '\r', std::size_t(end - p)));
        if (!p || p + 1 >= end) return nullptr;
        if (p[1] == '\n') return p;
    }
    return nullptr;
}

// An index kept clear of the free mark.
std::int64_t saturate(std::int64_t v) {
    return std::min(v, TKeyDescr::kFree - 1);
}

// `base` plus an offset that an OnDraw handler chose freely, without
// overflow: far offsets stay far, never wrap round.
std::int64_t offsetFrom(std::int64_t base, std::int64_t offset) {
    constexpr std::int64_t kFar = std::int64_t(1) << 62;
    return saturate(base + std::clamp(offset, -kFar, kFar));
}

// Writes `d` at the next free index and widens the covered range with it.
int write(TScanState& State, int Index, TKeyDescrList& List, const TKeyDescr& d,
          bool widen = true) {
    List.at(Index) = d;
    if (widen) State.widenCoveredRange(d.StartPos, d.EndPos);
    return Index + 1;
}

}  // namespace

int TColorRule::FindKeys(TScanState& State, int Index, const char* Text, const char* FromPos,
                         int Limit, TKeyDescrList& List) {
    openAt_ = nullptr;
    if (!Text || !FromPos || Limit < 0 || FromPos < Text || FromPos > Text + Limit) return Index;
    const char* cut = Text + Limit;
    switch (KeyDrawingType) {
        case dtKeyShow:
            return findKeywords(State, Index, Text, FromPos, cut, List);
        case dtEventDraw:
            return findEventKeys(State, Index, Text, FromPos, List);
        case dtBeginEnd:
        case dtBeginLineEnd:
            return findRanges(State, Index, Text, FromPos, cut, List);
    }
    return Index;
}

int TColorRule::findKeywords(TScanState& State, int Index, const char* Text, const char* FromPos,
                             const char* cut, TKeyDescrList& List) {
    std::string trimmedKeys = keyString_;
    std::size_t b = trimmedKeys.find_first_not_of(" \t\r\n");
    std::size_t e = trimmedKeys.find_last_not_of(" \t\r\n");
    if (b == std::string::npos || e - b + 1 < 3) return Index;

    // Without case, the stretch is upper-cased once per scan, into a buffer
    // that only grows.
    const std::size_t length = std::size_t(cut - FromPos);
    const char* area = FromPos;
    if (!KeyCase) {
        if (upperText_.size() < length + 1) upperText_.resize(length + 1);
        for (std::size_t i = 0; i < length; ++i) upperText_[i] = platform::upcase(FromPos[i]);
        upperText_[length] = '\0';
        area = upperText_.data();
    }
    const char* areaEnd = area + length;
    // The character before the area: from the text with case, none in the copy.
    const char* before = KeyCase ? Text : area;
    const std::int64_t base = std::int64_t(State.TextBase()) + (FromPos - Text);

    // "*" key "*+" index "*" ... ; a keyword's text ends at the next "*".
    std::size_t pos = 1;
    while (pos < keyString_.size()) {
        std::size_t star = keyString_.find('*', pos);
        if (star == std::string::npos || star + 3 >= keyString_.size()) break;
        // The keyword buffer grows as needed: a keyword longer than 31
        // characters is searched whole, not cut or refused.
        keyBuf_.assign(keyString_, pos, star - pos);
        int colorIndex = static_cast<unsigned char>(keyString_[star + 2]);
        pos = star + 4;
        const std::size_t r = keyBuf_.size();
        if (r == 0 || colorIndex < 1 || colorIndex > kColorTableSize) continue;
        for (const char* s = search(area, areaEnd, keyBuf_); s;
             s = search(s + r, areaEnd, keyBuf_)) {
            if (!PartWord) {
                bool letterBefore = s > before && isLetter(s[-1]);
                bool letterAfter = s + r < areaEnd && isLetter(s[r]);
                if (letterBefore || letterAfter) continue;
            }
            TKeyDescr d;
            d.KeyPriority = ZOrder;
            d.StartPos = saturate(base + (s - area));
            d.EndPos = saturate(std::int64_t(d.StartPos) + std::int64_t(r) - 1);
            d.KeyColor = colorTable_[std::size_t(colorIndex - 1)];
            d.KeyEvent = true;
            Index = write(State, Index, List, d);
        }
    }
    return Index;
}

int TColorRule::findRanges(TScanState& State, int Index, const char* Text, const char* FromPos,
                           const char* cut, TKeyDescrList& List) {
    if (!ranges_) return Index;
    const std::int64_t base = State.TextBase();
    auto indexOf = [&](const char* p) { return saturate(base + (p - Text)); };
    const char* P = FromPos;
    while (P <= cut) {
        int winner = -1;
        for (int i = 0; i < rangeCount_ && !ranges_[std::size_t(i)].BegKey.empty(); ++i) {
            TRangeKey& e = ranges_[std::size_t(i)];
            e.FoundAt = search(P, cut, e.BegKey);
            if (e.FoundAt && (winner < 0 || e.FoundAt < ranges_[std::size_t(winner)].FoundAt))
                winner = i;
        }
        if (winner < 0) break;
        const TRangeKey& e = ranges_[std::size_t(winner)];
        const char* B = e.FoundAt;
        TKeyDescr d;
        d.KeyPriority = ZOrder;
        d.StartPos = indexOf(B);
        if (KeyDrawingType == dtBeginEnd) {
            // From the character after the begin key's first: "/*/" is a
            // complete range of "/*" and "*/".
            const char* E = search(B + 1, cut, e.EndKey);
            if (!E) {
                TKeyDescr& open = List.at(Index);
                open.KeyPriority = ZOrder;
                open.StartPos = TKeyDescr::kFree;  // reused by the next pass
                openAt_ = B;
                return Index;
            }
            d.EndPos = saturate(std::int64_t(indexOf(E)) + std::int64_t(e.EndKey.size()) - 1);
            P = E + 1;
        } else {
            const char* L = findCrLf(B, cut);
            if (!L) L = cut;
            d.EndPos = saturate(std::int64_t(indexOf(L)) - 1 + std::int64_t(e.EndKey.size()));
            // A tail that ran to the cut ends the scan; stepping past the cut
            // would point beyond a buffer that ends there.
            P = L < cut ? L + 1 : nullptr;
        }
        d.KeyColor = e.KeyColor;
        d.KeyEvent = false;
        Index = write(State, Index, List, d);
        if (!P) break;
    }
    return Index;
}

int TColorRule::findEventKeys(TScanState& State, int Index, const char* Text, const char* FromPos,
                              TKeyDescrList& List) {
    if (State.ColorLimMax() <= 0) return Index;
    std::span<TKeyDescr> buf = State.DrawBuf();
    std::fill(buf.begin(), buf.end(), TKeyDescr{0, 0, 0, 0, false});
    int count = 0;
    if (State.OnDraw) State.OnDraw(this, FromPos, buf, count);
    const std::int64_t base = std::int64_t(State.TextBase()) + (FromPos - Text);
    const int n = std::min(count, State.ColorLimMax());
    for (int k = 0; k < n; ++k) {
        const TKeyDescr& rec = buf[std::size_t(k)];
        TKeyDescr d;
        d.KeyPriority = rec.KeyPriority != 0 ? rec.KeyPriority : ZOrder;
        d.StartPos = offsetFrom(base, rec.StartPos);
        d.EndPos = offsetFrom(base, rec.EndPos);
        d.KeyColor = rec.KeyColor;
        d.KeyEvent = false;
        // The painter ignores a record that starts before the text.
        Index = write(State, Index, List, d, d.StartPos >= 0);
    }
    return Index;
}
