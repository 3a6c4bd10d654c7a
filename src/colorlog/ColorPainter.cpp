// PaintColors and its passes: what is visible, the descriptors of hot spots,
// tabs, rules and the selection, the merge by priority, the drawing.
#include "colorlog/ColorPainter.h"

#include <algorithm>
#include <cstring>

namespace {

bool isFree(const TKeyDescr& d) {
    return d.StartPos == TKeyDescr::kFree;
}

}  // namespace

int TColorPainter::write(int Index, const TKeyDescr& d) {
    keyList_.at(Index) = d;
    scan_.widenCoveredRange(d.StartPos, d.EndPos);
    return Index + 1;
}

TColorPainter::TScan TColorPainter::plan(const TPaintControl& control, bool CaretLineOnly) const {
    TScan s;
    if (CaretLineOnly) {
        s.first = control.lineFromChar(control.selStart());
        s.count = 1;
    } else {
        s.first = control.firstVisibleLine();
        s.count = control.lineCount() - s.first;
    }
    // Only the first rule's height counts. A height below 1 would start the
    // scan below the first line it colours, so it counts as 1.
    s.lookBack = s.first;
    if (rules_.Count() > 0 && s.first > 0)
        s.lookBack = s.first - (std::max(rules_[0].KeyMaxHeight, 1) - 1);
    s.lookBack = std::max<std::int64_t>(s.lookBack, 0);
    s.start = std::max<std::int64_t>(control.lineIndex(s.lookBack), 0);

    // The cut: the first line that is not fully visible, or the end of the
    // last line. A partly visible last line is not coloured.
    const int height = control.lineHeight();
    const std::int64_t bottom = control.clientBottom();
    std::int64_t last = -1;
    s.cut = -1;
    for (std::int64_t i = 0; i < s.count; ++i) {
        const std::int64_t line = s.first + i;
        const std::int64_t index = control.lineIndex(line);
        if (index < 0) break;
        const std::int64_t y = control.lineTop(line);
        if (y < 0 || y + height >= bottom) {
            s.cut = index;
            break;
        }
        last = line;
    }
    if (s.cut < 0) {
        const std::int64_t line = last >= 0 ? last : s.lookBack;
        const std::int64_t index = std::max<std::int64_t>(control.lineIndex(line), 0);
        s.cut = index + control.lineLength(index);
    }
    s.cut = std::max(s.cut, s.start);
    return s;
}

TColorPainter::TLines TColorPainter::linesToPaint(const TPaintControl& control,
                                                  bool CaretLineOnly) const {
    const TScan s = plan(control, CaretLineOnly);
    TLines lines;
    lines.first = s.lookBack;
    lines.last = s.cut > s.start ? control.lineFromChar(s.cut - 1) : s.lookBack - 1;
    return lines;
}

void TColorPainter::PaintColors(TPaintControl& control, bool CaretLineOnly) {
    planRuns(control, CaretLineOnly);
    drawRuns(control, 0, TKeyDescr::kFree);
}

void TColorPainter::planRuns(TPaintControl& control, bool CaretLineOnly) {
    runs_.clear();
    text_.clear();
    marks_.clear();
    if (!control.canPaint() || (rules_.Count() == 0 && !hotSpot_.Active && !findMatcher_)) return;
    fontColor_ = control.fontColor();
    const std::int64_t selStart = control.selStart();
    const std::int64_t selLength = control.selLength();
    rules_.ParseRules();

    // Only the stretch from the look-back line to the cut is fetched; the
    // indexes still count over the whole text, from base_.
    const TScan s = plan(control, CaretLineOnly);
    base_ = s.start;
    text_ = control.textRange(s.start, s.cut);
    const std::int64_t cut = s.start + std::int64_t(text_.size());

    keyList_.markAllFree();
    scan_.resetCoveredRange();
    scan_.setTextBase(base_);
    int next = FindHotSpots(0, text_, cut);
    if (control.wantTabs()) next = FindTabs(next, text_);
    if (RedrawAlways) {
        const std::int64_t lineStart = control.lineIndex(control.lineFromChar(selStart));
        next = write(
            next, {std::max(lineStart, std::int64_t(0)), selStart, control.fontColor(), 0, false});
    }
    for (int r = 0; r < rules_.Count(); ++r) {
        TColorRule& rule = rules_[r];
        if (!rule.Enabled) continue;
        next =
            rule.FindKeys(scan_, next, text_.c_str(), text_.c_str(), int(text_.size()), keyList_);
    }
    findMatches(cut);
    if (selLength > 0) write(next, {selStart, selStart + selLength - 1, 0, kSelection, false});

    // Nothing outside the fetched text can be drawn: the cells cover only
    // what is both covered and fetched, so their number follows the view.
    const std::int64_t from = std::max(scan_.MinPos(), base_);
    const std::int64_t to = std::min(scan_.MaxPos(), cut - 1);
    if (scan_.MinPos() >= 0 && to >= from) fillAndMerge(from, to);
    for (int i = 0; i < keyList_.Count() && !isFree(keyList_[i]); ++i) runs_.push_back(keyList_[i]);
}

void TColorPainter::drawRuns(TPaintControl& control, std::int64_t from, std::int64_t to) {
    if (runs_.empty()) return;
    control.hideCaret();
    for (const TKeyDescr& run : runs_)
        if (run.EndPos >= from && run.StartPos < to) draw(control, run);
    control.showCaret();
}

int TColorPainter::FindHotSpots(int Index, const std::string& text, std::int64_t cut) {
    if (!hotSpot_.Active || hotSpot_.BeginChar == '\0') return Index;
    const char* p = text.c_str();
    const char* end = text.c_str() + text.size();
    auto indexOf = [&](const char* q) { return base_ + (q - text.c_str()); };
    while (p && p < end && indexOf(p) <= cut) {
        auto* b =
            static_cast<const char*>(std::memchr(p, hotSpot_.BeginChar, std::size_t(end - p)));
        if (!b) break;
        const int marker = Index;
        Index = write(Index, {indexOf(b), indexOf(b), hotSpot_.MarkerColor, kHotSpotMarker, false});
        auto* e = b + 1 < end ? static_cast<const char*>(
                                    std::memchr(b + 1, hotSpot_.EndChar, std::size_t(end - b - 1)))
                              : nullptr;
        if (!e) {
            // No end before the cut: the begin marker is dropped and its
            // record is free for the next pass.
            keyList_[marker].StartPos = TKeyDescr::kFree;
            return marker;
        }
        Index = write(Index, {indexOf(b) + 1, indexOf(e) - 1, hotSpot_.Color, kHotSpotText, false});
        Index = write(Index, {indexOf(e), indexOf(e), hotSpot_.MarkerColor, kHotSpotMarker, false});
        p = e + 1;
    }
    return Index;
}

int TColorPainter::FindTabs(int Index, const std::string& text) {
    for (std::size_t i = text.find('\t'); i != std::string::npos; i = text.find('\t', i + 1)) {
        const std::int64_t at = base_ + std::int64_t(i);
        Index = write(Index, {at, at, 0, kTab, false});
    }
    return Index;
}

void TColorPainter::findMatches(std::int64_t cut) {
    if (!findMatcher_) return;
    // The fetched text has CR LF between its lines and a pattern has neither,
    // so no match runs over a line's end, and each line's matches follow one
    // another from its start as the search takes them.
    const std::string_view text(text_);
    for (std::size_t at = findMatcher_->find(text, 0); at != std::string_view::npos;
         at = findMatcher_->find(text, at + findMatcher_->size())) {
        const std::int64_t first = base_ + std::int64_t(at);
        const std::int64_t last = first + std::int64_t(findMatcher_->size()) - 1;
        if (last >= cut) break;
        marks_.emplace_back(first, last);
        scan_.widenCoveredRange(first, last);
    }
}

void TColorPainter::mergeByPriority(const TKeyDescrList& list, std::int64_t from,
                                    std::span<TColorCell> cells) {
    std::fill(cells.begin(), cells.end(), TColorCell{});
    const std::int64_t to = from + std::int64_t(cells.size()) - 1;
    for (int i = 0; i < list.Count(); ++i) {
        const TKeyDescr& d = list[i];
        if (isFree(d) || d.StartPos < 0 || d.EndPos == TKeyDescr::kFree || d.EndPos < d.StartPos)
            continue;
        const std::int64_t a = std::max(d.StartPos, from), b = std::min(d.EndPos, to);
        for (std::int64_t c = a; c <= b; ++c) {
            TColorCell& cell = cells[std::size_t(c - from)];
            if (cell.priority > d.KeyPriority) continue;
            cell = {d.KeyColor, d.KeyPriority, std::uint8_t(d.KeyEvent ? 1 : 0), 1};
        }
    }
}

void TColorPainter::fillAndMerge(std::int64_t from, std::int64_t to) {
    // One spare cell past the last, never covered: the walk below ends every
    // run on it.
    const std::size_t cells = std::size_t(to - from + 2);
    if (cells_.size() < cells) cells_.resize(cells);
    cells_[cells - 1] = TColorCell{};
    mergeByPriority(keyList_, from, std::span(cells_).first(cells - 1));
    for (const auto& [first, last] : marks_) {
        for (std::int64_t c = std::max(first, from); c <= std::min(last, to); ++c) {
            TColorCell& cell = cells_[std::size_t(c - from)];
            if (cell.priority >= kSelection) continue;
            if (!cell.covered) cell = {fontColor_, 0, 0, 1, 0};
            cell.marked = 1;
        }
    }
    // Runs are stretches of equal colour, priority and key flag; a run is
    // kept only when its last cell is covered, so black priority-0 keys join
    // their uncovered neighbours.
    int out = 0;
    std::size_t runStart = 0;
    auto same = [](const TColorCell& x, const TColorCell& y) {
        return x.color == y.color && x.priority == y.priority && x.keyEvent == y.keyEvent &&
               x.marked == y.marked;
    };
    for (std::size_t j = 1; j < cells; ++j) {
        if (same(cells_[j], cells_[runStart])) continue;
        const TColorCell& lastCell = cells_[j - 1];
        if (lastCell.covered) {
            const TColorCell& c = cells_[runStart];
            keyList_.at(out) = {from + std::int64_t(runStart),
                                from + std::int64_t(j - 1),
                                c.color,
                                c.priority,
                                c.keyEvent != 0,
                                c.marked != 0};
            ++out;
        }
        runStart = j;
    }
    if (out < keyList_.Count()) keyList_[out].StartPos = TKeyDescr::kFree;
}

std::string_view TColorPainter::piece(std::int64_t a, std::int64_t b) const {
    a = std::max(a, base_);
    if (b < a) return {};
    return std::string_view(text_).substr(std::size_t(a - base_), std::size_t(b - a + 1));
}

void TColorPainter::draw(TPaintControl& control, const TKeyDescr& run) {
    const TColor background = run.Marked ? findBrush_ : control.color();
    if (run.StartPos < 0) return;
    const TPos P = control.posFromChar(run.StartPos);
    if (run.EndPos == TKeyDescr::kFree || run.KeyPriority >= kSelection) return;
    const TPos E = control.posFromChar(run.EndPos);
    if (E.y > P.y) {
        drawRows(control, run, P, E);
        return;
    }
    const std::string_view t = piece(run.StartPos, run.EndPos);
    if (run.KeyEvent && OnDrawKey && !run.Marked) {
        const std::int64_t lh = control.lineHeight();
        OnDrawKey(control, std::string(t), {P.x, P.y, P.x + control.textWidth(t), P.y + lh},
                  control.fontColor());
    } else if (run.KeyPriority == kHotSpotMarker) {
        control.textOut(P, t, run.KeyColor, run.KeyColor, false);
    } else if (run.KeyPriority == kHotSpotText) {
        control.textOut(P, t, run.KeyColor, background, hotSpot_.Underlined);
    } else {
        std::string_view shown = t;
        if (shown.size() >= 2 && shown.ends_with("\r\n")) shown.remove_suffix(2);
        control.textOut(P, shown, run.KeyColor, background, false);
    }
}

void TColorPainter::drawRows(TPaintControl& control, const TKeyDescr& run, TPos P, TPos E) {
    // A run over several display rows is drawn row by row as plain text. A
    // row above the view is passed over rather than ending the run, so the
    // visible part of a range that began higher up is coloured too.
    const TColor background = run.Marked ? findBrush_ : control.color();
    std::int64_t line = control.lineFromChar(run.StartPos);
    const std::int64_t firstStart = control.lineIndex(line);
    const std::int64_t firstEnd = firstStart + control.lineLength(run.StartPos) - 1;
    if (P.y >= 0)
        control.textOut(P, piece(run.StartPos, firstEnd), run.KeyColor, background, false);
    std::int64_t index = -1;
    TPos at;
    for (++line;; ++line) {
        index = control.lineIndex(line);
        if (index < 0) break;
        at = control.posFromChar(index);
        if (at.y >= E.y) break;
        if (at.y < 0) continue;
        const std::int64_t length = control.lineLength(index);
        if (length > 0)
            control.textOut(at, piece(index, index + length - 1), run.KeyColor, background, false);
    }
    if (index >= 0 && at.y >= 0)
        control.textOut(at, piece(index, run.EndPos), run.KeyColor, background, false);
}
